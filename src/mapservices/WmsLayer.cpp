/*
 * Reads a tile map server's capabilities into matrix sets, layers and set links held as children
 * of a Tgis_WMSLayer, builds map and tile request URLs, and draws a layer onto the interpreter's
 * device. ReadCapabilities rebuilds the _LayersList and _TileMatrixSetList children and then
 * resolves each layer's set links by name. DrawWmts fetches the capabilities itself when the layer
 * has no link yet. For a plain map server the visible area is split into requests no larger than
 * the layer's maximum size. For a tile server one matrix is chosen and only the tiles overlapping
 * the view are walked, each taken from the cache or the store directory or else downloaded, stored
 * and drawn. Events are processed between requests, so the layer is held by a weak reference and
 * drawing stops once it disappears, the device loses its projection, or work is broken off.
 */
#include "mapservices/WmsLayer.h"

#include "mapservices/DrawTile.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"
#include "framework/ValueLists.h"
#include "framework/World.h"

#include "platform/ImageDecoder.h"
#include "platform/Services.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace velmo {

namespace {

// Namespace that OwsChild requires. Elements of the same local name in any other namespace are
// passed over there.
const QString kOws11 = QStringLiteral("http://www.opengis.net/ows/1.1");

// ---- reading capabilities -------------------------------------------------------------

// The first child element with the local name (any namespace).
QDomElement Child(const QDomElement& parent, const QString& local) {
  // Only direct children are searched. A null element is returned when none matches, and its text
  // is empty.
  for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.localName() == local) return e;
  }
  return {};
}

// The first child element of the OWS 1.1 namespace with the local name.
QDomElement OwsChild(const QDomElement& parent, const QString& local) {
  // Identifier, Title and similar OWS elements must carry this namespace, whereas Child ignores
  // namespaces altogether.
  for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.localName() == local && e.namespaceURI() == kOws11) return e;
  }
  return {};
}

// A missing element yields an empty text, so callers that need to tell "absent" from "empty" test
// OwsChild for null themselves.
QString OwsText(const QDomElement& parent, const QString& local) {
  return OwsChild(parent, local).text().trimmed();
}

QString ChildText(const QDomElement& parent, const QString& local) {
  return Child(parent, local).text().trimmed();
}

// Unparsable text and values outside the int32 range both become 0. A size or count of 0 later
// makes TGis_VelmoTilesMatrix::Problem reject the matrix instead of letting it be walked.
int32_t IntOrZero(const QString& text) {
  const std::optional<int64_t> v = parseInt64(text);
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(*v);
}

// Infinite and NaN results become 0 as well, so a bad scale or corner leaves a zero value rather
// than a non-finite one.
double FloatOrZero(const QString& text) {
  const double v = StrToExtended(text);
  return std::isfinite(v) ? v : 0.0;
}

// Returns null when the found or created element is not a TEntity. ReadCapabilities stops with an
// error in that case.
TEntity* FindOrCreateList(TEntity& owner, const QString& name, const ClassInfo& cls) {
  return dynamic_cast<TEntity*>(owner.FindOrCreateElementName(cls, name));
}

// ---- requests -------------------------------------------------------------------------

bool SafeInQuery(char c) {
  // Unreserved characters plus the sub-delimiters that carry no meaning inside a value. &, =, +,
  // ?, # and the blank are absent, so they are always percent-encoded.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case ',':
    case '/':
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ';':
    case '@':
      return true;
    default:
      return false;
  }
}

// formatFloat is given '.' as the separator, and any comma is then replaced too, because a comma
// would split the bbox list. For example, 1234,5 becomes 1234.5.
QByteArray Number(double v) {
  QString text = formatFloat(v, QChar(u'.'));
  text.replace(u',', u'.');
  return text.toLatin1();
}

}  // namespace

// Works on UTF-8 bytes, so one non-ASCII character becomes several escapes. For example, a blank
// becomes %20 and é (bytes C3 A9) becomes %C3%A9.
QByteArray EncodeQueryValue(const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  QByteArray out;
  out.reserve(utf8.size());
  static const char hex[] = "0123456789ABCDEF";
  for (const char c : utf8) {
    if (SafeInQuery(c)) {
      out.append(c);
    } else {
      // The byte is cast to unsigned before shifting, so bytes of 0x80 and above index the table
      // in the range 0 to 15 instead of going negative.
      const auto u = static_cast<unsigned char>(c);
      out.append('%');
      out.append(hex[u >> 4]);
      out.append(hex[u & 0xF]);
    }
  }
  return out;
}

// Escapes each character that could end a path part or is unusable in file names as %XX in
// uppercase hex, so "a:b" becomes "a%3Ab". '%' is escaped too, as %25, so two different texts
// never give the same name. The result is never empty, never "." or "..", and never longer than
// 120 characters.
QString SafeFileNamePart(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("%00");
  // "." becomes %2E and ".." becomes %2E%2E, one escape per dot.
  if (text == u"." || text == u"..") return QString(QStringLiteral("%2E")).repeated(text.size());
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'%' || u == u'*' ||
        u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|') {
      // The character's code is written in hex, padded to two digits with '0' and uppercased. For
      // example, '|' (0x7C) becomes %7C.
      out += QStringLiteral("%%1").arg(u, 2, 16, QChar(u'0')).toUpper();
    } else {
      out += c;
    }
  }
  // Trailing dots and blanks vanish from names on some systems.
  if (out.endsWith(u'.') || out.endsWith(u' ')) out += QStringLiteral("%00");
  // A longer name keeps its first 103 characters, then a '~' and the first 16 hex digits of the
  // SHA-1 of the original text: 103 + 1 + 16 = 120. The hash keeps names apart that share a long
  // prefix.
  constexpr int kMaxLength = 120;
  if (out.size() > kMaxLength) {
    const QByteArray hash =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    out = out.left(kMaxLength - 17) + u'~' + QString::fromLatin1(hash);
  }
  return out;
}

// ---- Tgis_WMSLayer ----------------------------------------------------------------------

TGis_VelmoTilesMatrixSetLink* Tgis_WMSLayer::GetTileMatrixSetLink() {
  // The cached link counts only while it is still a child. Once a lookup has been done, an empty
  // field returns null without searching again, so a layer without a link is not searched on every
  // call.
  TGis_VelmoTilesMatrixSetLink* link = FTileMatrixSetLink.get();
  if (link != nullptr && IndexOf(link) >= 0) return link;
  if (link == nullptr && FLinkLookedUp) return nullptr;
  FLinkLookedUp = true;
  link = dynamic_cast<TGis_VelmoTilesMatrixSetLink*>(
      FindElementClass(TGis_VelmoTilesMatrixSetLink::staticClass()));
  FTileMatrixSetLink = link;
  return link;
}

// Passing the link already held does nothing. Passing null frees the current link and marks the
// lookup done, so later calls return null until a link is set.
void Tgis_WMSLayer::SetTileMatrixSetLink(TGis_VelmoTilesMatrixSetLink* link) {
  TGis_VelmoTilesMatrixSetLink* old = GetTileMatrixSetLink();
  if (old == link && link != nullptr) return;
  if (old != nullptr) FreeElement(old);
  if (link != nullptr && IndexOf(link) < 0) AddElement(link);
  FTileMatrixSetLink = link;
  FLinkLookedUp = true;
}

// Each request to the server is built here, so every URL is checked for certificates the same way
// unless the layer accepts any certificate.
platform::HttpRequest Tgis_WMSLayer::Request(const QByteArray& url) const {
  platform::HttpRequest request;
  request.url = url;
  request.verifyCertificates = !FAcceptAnyCertificate;
  return request;
}

// Writing false does nothing. Writing true clears the error, and for a tile server it also fetches
// and reads the capabilities synchronously, capped at kMaxCapabilitiesBytes.
void Tgis_WMSLayer::SetLoadInfo(bool value) {
  if (!value) return;
  FError = kNoError;
  if (!FWMTS) return;
  platform::HttpRequest request = Request(CapabilitiesUrl());
  request.maxBodyBytes = kMaxCapabilitiesBytes;
  ApplyCapabilities(platform::httpClient()->get(request));
}

// A failed transfer leaves the lists as they were, sets kCapabilitiesRequestFailed and posts a
// protocol message. Only a successful response reaches ReadCapabilities.
void Tgis_WMSLayer::ApplyCapabilities(const platform::HttpResponse& response) {
  FError = kNoError;
  if (!response.success()) {
    FError = kCapabilitiesRequestFailed;
    PostTextMsg(tm::Protocol,
                QStringLiteral("%1: capabilities: %2").arg(FURL, platform::describe(response)),
                nullptr);
    return;
  }
  ReadCapabilities(response.body);
}

// The size limit is checked again here, because the document may not have come through Fetch.
// setContent is asked to process namespaces, which localName and namespaceURI need.
void Tgis_WMSLayer::ReadCapabilities(const QByteArray& document) {
  FError = kNoError;
  QDomDocument dom;
  if (document.size() > kMaxCapabilitiesBytes || !dom.setContent(document, true)) {
    FError = kCapabilitiesNotXml;
    return;
  }
  const QDomElement root = dom.documentElement();
  // The root's local name only has to contain "Capabilities" in any case. Its namespace and
  // version are not checked.
  if (!root.localName().contains(QStringLiteral("Capabilities"), Qt::CaseInsensitive)) {
    FError = kNotCapabilities;
    return;
  }
  // Both lists are made sure to exist before anything is freed, so a failure here leaves the
  // previous content untouched.
  auto* layersList =
      FindOrCreateList(*this, QStringLiteral("_LayersList"), TOwnerEntity::staticClass());
  auto* setList =
      FindOrCreateList(*this, QStringLiteral("_TileMatrixSetList"), TOwnerEntity::staticClass());
  if (layersList == nullptr || setList == nullptr) {
    FError = kNotCapabilities;
    return;
  }
  // The link drawn belongs to the lists about to be replaced.
  SetTileMatrixSetLink(nullptr);
  // The link must already be freed at this point: it lives in the layers list, and the set it
  // names lives in the set list.
  layersList->FreeAll();
  setList->FreeAll();
  TStringListElement* names = nullptr;
  // When only the tile matrix is being loaded, the layer's name lists, version and comment keep
  // their earlier values, and just the requested layer is read.
  if (!FLoadTileMatrixOnly) {
    names = dynamic_cast<TStringListElement*>(
        FindOrCreateElementName(TStringListElement::staticClass(), QStringLiteral("_Layers")));
    auto* checked = dynamic_cast<TStringListElement*>(FindOrCreateElementName(
        TStringListElement::staticClass(), QStringLiteral("_CheckedLayers")));
    if (names != nullptr) names->FreeAll();
    if (checked != nullptr) checked->FreeAll();
    // ReferenceSystemKey and the request URLs use this version later.
    FVersion = root.attribute(QStringLiteral("version"));
    const QDomElement service = OwsChild(root, QStringLiteral("ServiceIdentification"));
    QString title = OwsText(service, QStringLiteral("Title"));
    QString abstract = OwsText(service, QStringLiteral("Abstract"));
    // An absent element is shown as "?", while an empty one stays empty. This gives, for example,
    // "Title [?]".
    if (OwsChild(service, QStringLiteral("Title")).isNull()) title = QStringLiteral("?");
    if (OwsChild(service, QStringLiteral("Abstract")).isNull()) abstract = QStringLiteral("?");
    FComment = title + QStringLiteral(" [") + abstract + u']';
  }

  const QDomElement contents = Child(root, QStringLiteral("Contents"));
  for (QDomElement e = contents.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.localName() == u"TileMatrixSet") {
      const QString id = OwsText(e, QStringLiteral("Identifier"));
      const QString crs = OwsText(e, QStringLiteral("SupportedCRS"));
      // Only sets whose SupportedCRS ends with ":5514", in any case, are read. Other sets and
      // their matrices are skipped, and links that name them are dropped in the resolution pass
      // below.
      if (!crs.endsWith(QStringLiteral(":5514"), Qt::CaseInsensitive)) continue;
      auto setOwned = Create<TGis_VelmoTilesMatrixSet>();
      auto* set = setOwned.get();
      set->SetName(id);
      set->FTileMatrixSet_ID = id;
      set->FEPSG = 5514;
      set->FWMTS = true;
      setList->AddElement(std::move(setOwned));
      // The layer's EPSG is set whenever at least one set has been kept.
      FEPSG = 5514;
      for (QDomElement m = e.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
        if (m.localName() != u"TileMatrix") continue;
        auto matrixOwned = Create<TGis_VelmoTilesMatrix>();
        auto* matrix = matrixOwned.get();
        matrix->SetMatrix_ID(OwsText(m, QStringLiteral("Identifier")));
        matrix->FWMTS = true;
        matrix->FScale = FloatOrZero(ChildText(m, QStringLiteral("ScaleDenominator")));
        const QString corner = ChildText(m, QStringLiteral("TopLeftCorner"));
        // TopLeftCorner holds "x y", the left edge and then the top edge. Without a blank the
        // whole text is taken as x and the top becomes 0.
        const qsizetype blank = corner.indexOf(u' ');
        const double minX = FloatOrZero(blank < 0 ? corner : corner.left(blank));
        const double maxY = FloatOrZero(blank < 0 ? QString() : corner.mid(blank + 1).trimmed());
        // Sizes and counts are read as integers, and unreadable ones become 0, which Problem then
        // reports.
        matrix->FTileWidth = IntOrZero(ChildText(m, QStringLiteral("TileWidth")));
        matrix->FTileHeight = IntOrZero(ChildText(m, QStringLiteral("TileHeight")));
        matrix->FMatrixWidth = IntOrZero(ChildText(m, QStringLiteral("MatrixWidth")));
        matrix->FMatrixHeight = IntOrZero(ChildText(m, QStringLiteral("MatrixHeight")));
        matrix->FOverX = matrix->FOverY = 0.0;
        // The extent runs right and down from the corner, by the number of tiles times the model
        // tile size. For example, 2 columns of 256 px at scale 10000 give 2 × 716.8 = 1433.6
        // units.
        const double maxX =
            minX + matrix->FMatrixWidth * matrix->FTileWidth * matrix->FScale * kStandardPixelSize;
        const double minY = maxY - matrix->FMatrixHeight * matrix->FTileHeight * matrix->FScale *
                                       kStandardPixelSize;
        matrix->SetByDoubleRect(TDoubleRect{minX, minY, maxX, maxY});
        set->AddElement(std::move(matrixOwned));
        // The set's rectangle is updated from each matrix after that matrix has been added.
        set->UpdateRect(matrix);
      }
    } else if (e.localName() == u"Layer") {
      const QString id = OwsText(e, QStringLiteral("Identifier"));
      // In tile-matrix-only mode every other layer is skipped entirely.
      if (FLoadTileMatrixOnly && id != FLayer) continue;
      const QString title = OwsText(e, QStringLiteral("Title"));
      // The name list gets "identifier~~title=title".
      if (names != nullptr) names->AddNameIsValue(id + QStringLiteral("~~") + title + u'=' + title);
      auto* entry = layersList->AddElement(Create<TOwnerEntity>(id));
      for (QDomElement l = e.firstChildElement(); !l.isNull(); l = l.nextSiblingElement()) {
        if (l.localName() != u"TileMatrixSetLink") continue;
        const QString setName = ChildText(l, QStringLiteral("TileMatrixSet"));
        // The link is named after the set it refers to. The resolution pass below looks the set up
        // by this name.
        auto* link = entry->AddElement(Create<TGis_VelmoTilesMatrixSetLink>(setName));
        for (QDomElement s = l.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
          if (s.localName() != u"TileMatrixSetLimits") continue;
          // The limits are released from their owner and handed to SetLimits, which adds them as a
          // child of the link. A second TileMatrixSetLimits in the same link frees the first.
          auto* limits =
              Create<TGis_VelmoTilesMatrixSetLimits>(QStringLiteral("Limits - ") + setName)
                  .release();
          link->SetLimits(limits);
          for (QDomElement t = s.firstChildElement(); !t.isNull(); t = t.nextSiblingElement()) {
            if (t.localName() != u"TileMatrixLimits") continue;
            auto* lim =
                Create<TGis_VelmoTilesMatrixLimits>(ChildText(t, QStringLiteral("TileMatrix")))
                    .release();
            lim->FMinTileRow = IntOrZero(ChildText(t, QStringLiteral("MinTileRow")));
            lim->FMaxTileRow = IntOrZero(ChildText(t, QStringLiteral("MaxTileRow")));
            lim->FMinTileCol = IntOrZero(ChildText(t, QStringLiteral("MinTileCol")));
            lim->FMaxTileCol = IntOrZero(ChildText(t, QStringLiteral("MaxTileCol")));
            // Each TileMatrixLimits element is named after its TileMatrix, and rows or columns
            // that cannot be read stay 0.
            limits->AddElement(lim);
          }
        }
      }
    }
  }

  // Links to sets the list holds get them; the others go.
  for (TElement* le : layersList->Elements()) {
    auto* entry = dynamic_cast<TEntity*>(le);
    if (entry == nullptr) continue;
    // The loop counts down because FreeElement removes the child, which would shift the indices
    // still to be visited.
    for (int i = entry->ElementsCount() - 1; i >= 0; --i) {
      auto* link = dynamic_cast<TGis_VelmoTilesMatrixSetLink*>(entry->Get(i));
      if (link == nullptr) continue;
      // Matching is by name against the sets read above, and the first set of that name is used.
      // The set stays in the set list and is also added as a child of the link.
      auto* set =
          dynamic_cast<TGis_VelmoTilesMatrixSet*>(setList->FindElementName(link->GetName()));
      if (set != nullptr) {
        link->SetMatrixSet(set);
      } else {
        entry->FreeElement(link);
      }
    }
  }

  // The layer drawn must have a link that survived resolution, otherwise kLayerNotOffered is set
  // and the layer stays without a link.
  if (FLoadTileMatrixOnly) {
    auto* entry = dynamic_cast<TEntity*>(layersList->FindElementName(FLayer));
    TGis_VelmoTilesMatrixSetLink* link =
        entry != nullptr ? dynamic_cast<TGis_VelmoTilesMatrixSetLink*>(
                               entry->FindElementClass(TGis_VelmoTilesMatrixSetLink::staticClass()))
                         : nullptr;
    if (link == nullptr) {
      FError = kLayerNotOffered;
      return;
    }
    SetTileMatrixSetLink(link);
  }
}

// Assumes the stored URL has no query part, because the parameters are appended after a '?'.
QByteArray Tgis_WMSLayer::CapabilitiesUrl() const {
  return FURL.toUtf8() + "?service=WMTS&version=1.0.0&request=GetCapabilities";
}

// The third character of the version decides the key. "1.3.0" gives "crs", while "1.1.1", a
// non-digit there or a version of two characters or fewer gives "srs".
QString Tgis_WMSLayer::ReferenceSystemKey() const {
  if (FVersion.size() > 2) {
    const QChar third = FVersion.at(2);
    const int digit = third.isDigit() ? third.digitValue() : 1;
    if (digit > 2) return QStringLiteral("crs");
  }
  return QStringLiteral("srs");
}

// A layer without a positive EPSG falls back to kDefaultEPSG.
QString Tgis_WMSLayer::ReferenceSystem() const {
  return QStringLiteral("EPSG:") + QString::number(FEPSG > 0 ? FEPSG : kDefaultEPSG);
}

// Each value that may come from the user is percent-encoded. The width and height are plain
// integers.
QByteArray Tgis_WMSLayer::GetMapUrl(double minX, double minY, double maxX, double maxY,
                                    int32_t width, int32_t height) const {
  QByteArray url = FURL.toUtf8();
  url += "?service=wms&version=" + EncodeQueryValue(FVersion) + "&request=Getmap";
  url += "&layers=" + EncodeQueryValue(FLayers) + "&styles=";
  // The key is ASCII, so toLatin1 is lossless. The value, such as EPSG:5514, is encoded, and its
  // ':' stays as it is.
  url += '&' + ReferenceSystemKey().toLatin1() + '=' + EncodeQueryValue(ReferenceSystem());
  // The bbox is written in model coordinates as minX,minY,maxX,maxY, with '.' decimals from
  // Number.
  url += "&bbox=" + Number(minX) + ',' + Number(minY) + ',' + Number(maxX) + ',' + Number(maxY);
  url += "&width=" + QByteArray::number(width) + "&height=" + QByteArray::number(height);
  // PNGFormat overrides the png media type, and an empty PNGFormat means image/png. JPEG has no
  // override.
  const QString format = FPNG ? (FPNGFormat.isEmpty() ? QStringLiteral("image/png") : FPNGFormat)
                              : QStringLiteral("image/jpeg");
  url += "&format=" + EncodeQueryValue(format);
  // These parameters are added only for a transparent layer.
  if (FTransparent) url += "&TRANSPARENT=true&BGCOLOR=0xFFFEFF";
  return url;
}

// The style is always "default", and the format follows FPNG only.
QByteArray Tgis_WMSLayer::GetTileUrl(const QString& matrixSet, const QString& matrixId, int64_t row,
                                     int64_t column) const {
  QByteArray url = FURL.toUtf8();
  url += "?service=WMTS&request=GetTile&version=" + EncodeQueryValue(FVersion);
  url += "&layer=" + EncodeQueryValue(FLayer);
  url += "&style=default&format=image/";
  url += FPNG ? "png" : "jpeg";
  url += "&TileMatrixSet=" + EncodeQueryValue(matrixSet);
  url += "&TileMatrix=" + EncodeQueryValue(matrixId);
  // The row and column are passed through as the tile walk counted them, from the matrix's
  // top-left corner.
  url += "&TileRow=" + QByteArray::number(static_cast<qlonglong>(row));
  url += "&TileCol=" + QByteArray::number(static_cast<qlonglong>(column));
  return url;
}

// ---- Tgis_WMSLayerInterpret -------------------------------------------------------------

bool Tgis_WMSLayerInterpret::QGoInside(TElement*) {
  return false;
}

bool Tgis_WMSLayerInterpret::IsItsClass(TElement* element) {
  return dynamic_cast<Tgis_WMSLayer*>(element) != nullptr;
}

// The counters start from zero at the beginning of each run.
void Tgis_WMSLayerInterpret::BeforeDoIt() {
  counts_ = {};
}

// The layer's error is cleared before drawing, so after a run it reflects only that run.
void Tgis_WMSLayerInterpret::Process(TElement* element) {
  auto* layer = dynamic_cast<Tgis_WMSLayer*>(element);
  if (layer == nullptr) return;
  layer->FError = Tgis_WMSLayer::kNoError;
  // This warning is posted on every draw of such a layer, not just once.
  if (layer->FAcceptAnyCertificate) {
    PostTextMsg(tm::Protocol,
                QStringLiteral("%1: the server's certificate is not checked").arg(layer->FURL),
                nullptr);
  }
  if (layer->FWMTS) {
    DrawWmts(*layer);
  } else {
    DrawWms(*layer);
  }
}

// Every request goes through here and is counted. The connect timeout is capped at the total
// timeout.
platform::HttpResponse Tgis_WMSLayerInterpret::Fetch(const Tgis_WMSLayer& layer,
                                                     const QByteArray& url, int64_t maxBytes) {
  platform::HttpRequest request = layer.Request(url);
  request.timeoutMs = timeoutMs_;
  request.connectTimeoutMs = std::min(timeoutMs_, request.connectTimeoutMs);
  request.maxBodyBytes = maxBytes;
  // Called while the request waits, it lets events run only when pumpWhileWaiting_ is set and
  // hands the client the break flag. An aborted outcome is then checked by the callers.
  request.whileWaiting = [this] {
    if (pumpWhileWaiting_) platform::processPendingEvents();
    return GetBreakWork();
  };
  ++counts_.requests;
  // An injected client takes precedence over the platform one.
  const std::shared_ptr<platform::HttpClient> client = http_ ? http_ : platform::httpClient();
  return client->get(request);
}

// Processes pending events and then reports whether drawing may go on. This is false when the
// layer has been freed, the device or its projection is gone, or work has been broken off, and
// only that last case marks the run as broken.
bool Tgis_WMSLayerInterpret::Breathe(const WeakRef<Tgis_WMSLayer>& layer) {
  platform::processPendingEvents();
  if (layer.get() == nullptr || GetDevice() == nullptr || GetDevice()->GetProjection() == nullptr)
    return false;
  if (GetBreakWork()) {
    counts_.broken = true;
    return false;
  }
  return true;
}

// Requests the page area, or the clip region when clipping is on, in one or more map images. Each
// image is fetched, decoded and drawn in turn, and the first failure stops the layer.
void Tgis_WMSLayerInterpret::DrawWms(Tgis_WMSLayer& layer) {
  TDevice* device = GetDevice();
  if (device == nullptr || device->GetProjection() == nullptr) return;
  const TPageProjection& projection = *device->GetProjection();
  const T_Page* page = projection.GetPage();
  if (page == nullptr) return;
  double left = page->FRect.left;
  double top = page->FRect.top;
  double right = page->FRect.right;
  double bottom = page->FRect.bottom;
  if (page->FClipping) {
    left = page->FClipRegion.left;
    top = page->FClipRegion.top;
    right = page->FClipRegion.right;
    bottom = page->FClipRegion.bottom;
  }
  // The sides are truncated to whole pixels. Areas under 1 px, above 1e6 px or NaN are left
  // undrawn, and the upper cap also keeps the halving loop short.
  const double areaWidth = std::trunc(right - left);
  const double areaHeight = std::trunc(bottom - top);
  if (!(areaWidth >= 1.0) || !(areaHeight >= 1.0) || areaWidth > 1e6 || areaHeight > 1e6) return;
  int64_t width = static_cast<int64_t>(areaWidth);
  int64_t height = static_cast<int64_t>(areaHeight);
  int64_t columns = 1;
  int64_t rows = 1;
  const int64_t maxWidth = layer.FMaxWidth > 0 ? layer.FMaxWidth : Tgis_WMSLayer::kDefaultMaxSide;
  const int64_t maxHeight =
      layer.FMaxHeight > 0 ? layer.FMaxHeight : Tgis_WMSLayer::kDefaultMaxSide;
  // The longer side is halved, rounding up, until both sides fit. For example, 3000×1000 with a
  // maximum of 1024 becomes 1500 and then 750 wide in 4 columns, with 1 row of 1000. Rounding up
  // makes the columns times the width cover the whole side.
  while (width > maxWidth || height > maxHeight) {
    if (height < width) {
      width = (width + 1) / 2;
      columns *= 2;
    } else {
      height = (height + 1) / 2;
      rows *= 2;
    }
  }
  // Events run during Fetch and Breathe and may free the layer, so it is reached through this weak
  // reference after each wait.
  const WeakRef<Tgis_WMSLayer> alive(&layer);
  const platform::ImageLimits limits = MapImageLimits();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      const double x0 = left + static_cast<double>(c * width);
      const double y0 = top + static_cast<double>(r * height);
      // The last column and row are cut at the area's edge, so they may come out narrower than the
      // others.
      const double x1 = std::min(x0 + static_cast<double>(width), right);
      const double y1 = std::min(y0 + static_cast<double>(height), bottom);
      const auto w = static_cast<int32_t>(std::trunc(x1 - x0));
      const auto h = static_cast<int32_t>(std::trunc(y1 - y0));
      if (w <= 0 || h <= 0) continue;
      if (GetBreakWork()) {
        counts_.broken = true;
        return;
      }
      // Each piece is turned into model coordinates separately, and its bbox is sent with the
      // piece's own pixel size.
      const TDoubleRect model = GetDevice()->GetProjection()->GetModelRect(x0, y0, x1, y1);
      const QByteArray url =
          alive.get()->GetMapUrl(model.MinX, model.MinY, model.MaxX, model.MaxY, w, h);
      // Map images are capped at 64 MiB.
      const platform::HttpResponse response = Fetch(*alive.get(), url, int64_t{64} * 1024 * 1024);
      Tgis_WMSLayer* still = alive.get();
      // The layer or the device may have gone while the request was waiting.
      if (still == nullptr || GetDevice() == nullptr) return;
      if (response.outcome == platform::HttpResponse::Outcome::Aborted || GetBreakWork()) {
        counts_.broken = true;
        return;
      }
      // Any other failure ends the whole layer after one message, and the remaining pieces are not
      // requested.
      if (!response.success()) {
        still->FError = Tgis_WMSLayer::kMapRequestFailed;
        PostTextMsg(
            tm::Protocol,
            QStringLiteral("%1: map request: %2").arg(still->FURL, platform::describe(response)),
            nullptr);
        return;
      }
      const platform::DecodedImage image = platform::DecodeImage(response.body, limits);
      if (!image.bitmap) {
        still->FError = Tgis_WMSLayer::kMapNotImage;
        PostTextMsg(
            tm::Protocol,
            QStringLiteral("%1: the map answer is not an image: %2").arg(still->FURL, image.error),
            nullptr);
        return;
      }
      TDevice* d = GetDevice();
      d->BeginScene();
      // Each piece is drawn at its own truncated top-left pixel, one scene per piece.
      d->DrawDevice(TruncPixel(x0), TruncPixel(y0), *image.bitmap);
      d->EndScene();
      ++counts_.drawn;
      if (!Breathe(alive)) return;
    }
  }
}

// Builds store/wmsoffline/<layer name>/, and unless ShortStore is set adds <URL>/<server layer>/.
// Each part goes through SafeFileNamePart, so it stays one directory level. The result always ends
// with '/'.
QString Tgis_WMSLayerInterpret::TileDirectory(const Tgis_WMSLayer& layer) const {
  QString store = FStoreDirectory;
  // A store directory that is empty or does not exist falls back to the StoreDirectory option of
  // the main tool's TOptions element, and then to "Store", made absolute.
  if (store.isEmpty() || !QFileInfo(store).isDir()) {
    QString configured;
    TWorld* world = World();
    auto* main = world != nullptr ? dynamic_cast<TEntity*>(world->GetMainTool()) : nullptr;
    TElement* options =
        main != nullptr ? main->FindElementName(QStringLiteral("TOptions")) : nullptr;
    if (options != nullptr && options->HasPropertyByName(QStringLiteral("StoreDirectory")))
      configured = options->GetPropertyStringByName(QStringLiteral("StoreDirectory"));
    if (configured.isEmpty()) configured = QStringLiteral("Store");
    store = GetAbsolutePath(configured);
  }
  QString dir =
      QDir(store).filePath(QStringLiteral("wmsoffline/") + SafeFileNamePart(layer.GetName()));
  if (!FShortStore) {
    dir += u'/' + SafeFileNamePart(GetValidFileName(layer.FURL)) + u'/' +
           SafeFileNamePart(layer.FLayer);
  }
  return dir + u'/';
}

// The file name is "<matrix>-<column>-<row>.<ext>", for example "5-12-7.png", or "5-12-7.p" with
// ShortStore.
QString Tgis_WMSLayerInterpret::TileFileName(const QString& matrixId, int64_t column, int64_t row,
                                             bool png, bool shortStore) {
  const QString ext = png ? (shortStore ? QStringLiteral("p") : QStringLiteral("png"))
                          : (shortStore ? QStringLiteral("j") : QStringLiteral("jpg"));
  return SafeFileNamePart(matrixId) + u'-' + QString::number(column) + u'-' + QString::number(row) +
         u'.' + ext;
}

// Returns the first matrix in child order whose tile, measured on the page, is no wider than its
// pixel width, so tiles are not stretched. When no matrix qualifies, the last one is returned. An
// empty set, or any child that is not a matrix, gives null.
TGis_VelmoTilesMatrix* Tgis_WMSLayerInterpret::ChooseMatrix(TGis_VelmoTilesMatrixSet& set,
                                                            const TPageProjection& projection) {
  TGis_VelmoTilesMatrix* last = nullptr;
  for (int i = 0; i < set.ElementsCount(); ++i) {
    auto* matrix = dynamic_cast<TGis_VelmoTilesMatrix*>(set.Get(i));
    if (matrix == nullptr) return nullptr;
    last = matrix;
    const double length = projection.GetPageLength(matrix->ModelTileWidth());
    // FTileWidth is in pixels here, because the matrices come from ReadCapabilities.
    if (matrix->FTileWidth >= length) return matrix;
  }
  return last;
}

// Draws one matrix of the linked set over the device's view, walking columns left to right and
// rows top to bottom from the matrix's top-left corner.
void Tgis_WMSLayerInterpret::DrawWmts(Tgis_WMSLayer& layer) {
  layer.FError = Tgis_WMSLayer::kNoError;
  if (layer.FLayer.isEmpty()) return;
  const WeakRef<Tgis_WMSLayer> alive(&layer);
  // With no link yet, only the requested layer is loaded from a fresh capabilities request. This
  // switches the layer to tile-matrix-only mode for later reads as well.
  if (layer.GetTileMatrixSetLink() == nullptr) {
    layer.FLoadTileMatrixOnly = true;
    platform::HttpResponse caps =
        Fetch(layer, layer.CapabilitiesUrl(), Tgis_WMSLayer::kMaxCapabilitiesBytes);
    if (alive.get() == nullptr) return;
    if (caps.outcome == platform::HttpResponse::Outcome::Aborted) {
      counts_.broken = true;
      return;
    }
    layer.ApplyCapabilities(caps);
    // The capabilities request may have let events run, so the layer and device are checked again
    // before going on.
    if (!Breathe(alive)) return;
  }
  TGis_VelmoTilesMatrixSetLink* link = layer.GetTileMatrixSetLink();
  if (link == nullptr) return;
  TGis_VelmoTilesMatrixSet* set = link->GetMatrixSet();
  if (set == nullptr) return;
  TDevice* device = GetDevice();
  if (device == nullptr || device->GetProjection() == nullptr) return;
  // An empty, inverted or non-finite view draws nothing.
  const TDoubleRect view = View();
  if (!std::isfinite(view.MinX) || !std::isfinite(view.MinY) || !std::isfinite(view.MaxX) ||
      !std::isfinite(view.MaxY) || view.MaxX <= view.MinX || view.MaxY <= view.MinY) {
    return;
  }
  TGis_VelmoTilesMatrix* matrix = ChooseMatrix(*set, *device->GetProjection());
  if (matrix == nullptr) return;
  // A matrix that cannot be walked is reported and skipped, so the tile arithmetic below never
  // divides by zero or loops without advancing.
  if (const QString problem = matrix->Problem(); !problem.isEmpty()) {
    PostTextMsg(tm::Protocol,
                QStringLiteral("%1: matrix \"%2\" not drawn: %3")
                    .arg(layer.FURL, matrix->GetMatrix_ID(), problem),
                nullptr);
    return;
  }

  const QString directory = TileDirectory(layer);
  // Tiles cannot be stored without the directory, so nothing is drawn when it cannot be created.
  if (!QDir().mkpath(directory)) {
    PostTextMsg(tm::Protocol, QStringLiteral("%1: cannot create %2").arg(layer.FURL, directory),
                nullptr);
    return;
  }
  // What the walk needs is copied: events let through between tiles may
  // re-read or free the layer and its matrices, which ends the walk.
  const QString matrixId = matrix->GetMatrix_ID();
  const QString setName = set->GetName();
  const bool png = layer.FPNG;
  const double tileW = matrix->ModelTileWidth();
  const double tileH = matrix->ModelTileHeight();
  const int64_t columns = matrix->FMatrixWidth;
  const int64_t rows = matrix->FMatrixHeight;
  const double matrixMinX = matrix->MinX();
  const double matrixMaxY = matrix->MaxY();
  platform::ImageLimits limits;

  // Whole tiles left of the view are skipped. For example, with the matrix at x 0, tiles 100 wide
  // and the view starting at 250, 2 columns are skipped and the walk starts at x 200. A view right
  // of the whole matrix draws nothing.
  double firstX = matrixMinX;
  int64_t c0 = 0;
  if (view.MinX > firstX) {
    const double skip = std::trunc((view.MinX - firstX) / tileW);
    if (skip >= static_cast<double>(columns)) return;
    c0 = static_cast<int64_t>(skip);
    firstX += static_cast<double>(c0) * tileW;
  }
  // The same is done downward from the top edge, since rows count from the top.
  double firstY = matrixMaxY;
  int64_t r0 = 0;
  if (view.MaxY < firstY) {
    const double skip = std::trunc((firstY - view.MaxY) / tileH);
    if (skip >= static_cast<double>(rows)) return;
    r0 = static_cast<int64_t>(skip);
    firstY -= static_cast<double>(r0) * tileH;
  }
  // The tiles needed are the columns from firstX up to the view's right edge, but no more than
  // remain. For example, with firstX at 200, tiles 100 wide and MaxX at 520, floor(3.2) + 1 = 4.
  const double wantColumns =
      std::min(static_cast<double>(columns - c0), std::floor((view.MaxX - firstX) / tileW) + 1.0);
  const double wantRows =
      std::min(static_cast<double>(rows - r0), std::floor((firstY - view.MinY) / tileH) + 1.0);
  if (!(wantColumns > 0.0) || !(wantRows > 0.0)) return;
  // Too many tiles for this view refuses the whole matrix, so that, for instance, a coarse view
  // does not download a fine matrix.
  if (wantColumns * wantRows > static_cast<double>(maxTiles_)) {
    counts_.tooMany = true;
    PostTextMsg(tm::Protocol,
                QStringLiteral("%1: matrix \"%2\" needs %3 tiles for this view; not drawn")
                    .arg(layer.FURL, matrixId)
                    .arg(wantColumns * wantRows, 0, 'f', 0),
                nullptr);
    return;
  }

  double x0 = firstX;
  for (int64_t c = c0; c < columns; ++c) {
    const double x1 = x0 + tileW;
    double y0 = firstY;
    for (int64_t r = r0; r < rows; ++r) {
      const double y1 = y0 - tileH;
      // Only tiles that overlap the view are looked up. Touching edges do not count as overlap.
      if (view.MaxX > x0 && view.MinY < y0 && view.MinX < x1 && view.MaxY > y1) {
        if (GetBreakWork()) {
          counts_.broken = true;
          return;
        }
        // The path is built from the column and then the row, while the request URL takes the row
        // and then the column.
        const QString path = directory + TileFileName(matrixId, c, r, png, FShortStore);
        std::shared_ptr<const platform::Bitmap> bitmap;
        bool requested = false;
        // An injected cache takes precedence, and otherwise the tile file is read from disk.
        // Anything short of a decoded bitmap leads to a download.
        TileLookup cached = cache_ ? cache_->Fetch(path, limits) : LoadTile(path, limits);
        if (cached.state == TileLookup::State::Decoded) {
          bitmap = cached.bitmap;
          ++counts_.fromCache;
        } else {
          requested = true;
          Tgis_WMSLayer* l = alive.get();
          const platform::HttpResponse response =
              Fetch(*l, l->GetTileUrl(setName, matrixId, r, c), kMaxTileFileBytes);
          // The layer is looked up again after the request, because events may have freed it
          // meanwhile.
          l = alive.get();
          if (l == nullptr || GetDevice() == nullptr) return;
          if (response.outcome == platform::HttpResponse::Outcome::Aborted || GetBreakWork()) {
            counts_.broken = true;
            return;
          }
          // A transfer that did not complete ends the walk. A completed answer that is not a
          // success only skips this tile.
          if (!response.done()) {
            l->FError = Tgis_WMSLayer::kTileTransferFailed;
            PostTextMsg(tm::Protocol,
                        QStringLiteral("%1: tile %2-%3-%4: %5")
                            .arg(l->FURL, matrixId)
                            .arg(c)
                            .arg(r)
                            .arg(platform::describe(response)),
                        nullptr);
            return;
          }
          if (response.success()) {
            // A body starting with "<?wms" sets kTileNotImage and ends the walk without a message.
            if (response.body.size() >= 6 && response.body.startsWith("<?wms")) {
              l->FError = Tgis_WMSLayer::kTileNotImage;
              return;
            }
            platform::DecodedImage image = platform::DecodeImage(response.body, limits);
            if (!image.bitmap) {
              l->FError = Tgis_WMSLayer::kTileNotImage;
              PostTextMsg(tm::Protocol,
                          QStringLiteral("%1: tile %2-%3-%4 is not an image: %5")
                              .arg(l->FURL, matrixId)
                              .arg(c)
                              .arg(r)
                              .arg(image.error),
                          nullptr);
              return;
            }
            // QSaveFile writes to a temporary file and replaces the tile only on commit, so a
            // short or failed write never leaves a partial tile. A failure to store still lets the
            // tile be drawn.
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) &&
                file.write(response.body) == response.body.size()) {
              file.commit();
            }
            bitmap = std::move(image.bitmap);
          } else {
            ++counts_.skipped;
          }
        }
        // A skipped tile leaves its area undrawn and the walk goes on.
        if (bitmap) {
          StretchDrawOverModelRect(*GetDevice(), x0, y0, x1, y1, *bitmap);
          ++counts_.drawn;
        }
        // Events are processed only after a request, or when the lookup reports it read something,
        // so tiles served from memory are drawn without pausing.
        if ((requested || cached.read) && !Breathe(alive)) return;
      }
      y0 = y1;
      // Once the next row starts below the view, the remaining rows of this column are left out.
      // The column loop likewise stops once the next column starts right of the view.
      if (view.MinY > y0) break;
    }
    x0 = x1;
    if (x0 > view.MaxX) break;
  }
}

// ---- class tables -------------------------------------------------------------------------

VELMO_DEFINE_CLASS(Tgis_WMSLayer, "e_WMS", b) {
  using L = Tgis_WMSLayer;
  // TileMatrixSetLink goes through the accessors, so the stored link is always looked up among the
  // layer's children. LoadInfo only has a setter, so writing it triggers the capabilities request.
  b.prop("URL", &L::FURL, &L::FURL)
      .prop("Version", &L::FVersion, &L::FVersion)
      .prop("Layers", &L::FLayers, &L::FLayers)
      .prop("Comment", &L::FComment, &L::FComment)
      .prop("LibraryName", &L::FLibraryName, &L::FLibraryName)
      .prop("MaxWidth", &L::FMaxWidth, &L::FMaxWidth)
      .prop("MaxHeight", &L::FMaxHeight, &L::FMaxHeight)
      .prop("MinScale", &L::FMinScale, &L::FMinScale)
      .prop("MaxScale", &L::FMaxScale, &L::FMaxScale)
      .prop("PNG", &L::FPNG, &L::FPNG)
      .prop("PNGFormat", &L::FPNGFormat, &L::FPNGFormat)
      .prop("Transparent", &L::FTransparent, &L::FTransparent)
      .prop("EPSG", &L::FEPSG, &L::FEPSG)
      .prop("WMTS", &L::FWMTS, &L::FWMTS)
      .prop("Layer", &L::FLayer, &L::FLayer)
      .prop("TileMatrixSetName", &L::FTileMatrixSetName, &L::FTileMatrixSetName)
      .prop("LoadTileMatrixOnly", &L::FLoadTileMatrixOnly, &L::FLoadTileMatrixOnly)
      .prop("Error", &L::FError, &L::FError)
      .prop("TileMatrixSetLink", &L::GetTileMatrixSetLink, &L::SetTileMatrixSetLink)
      .never()
      .prop("LoadInfo", nullptr, &L::SetLoadInfo)
      .never()
      .prop("AcceptAnyCertificate", &L::FAcceptAnyCertificate, &L::FAcceptAnyCertificate);
}

// StoreDirectory and ShortStore are written through setters. The Last* values are stored as plain
// fields.
VELMO_DEFINE_CLASS(Tgis_WMSLayerInterpret, "i_WMS", b) {
  using I = Tgis_WMSLayerInterpret;
  b.prop("StoreDirectory", &I::FStoreDirectory, &I::SetStoreDirectory)
      .prop("ShortStore", &I::FShortStore, &I::SetShortStore)
      .prop("LastX", &I::FLastX, &I::FLastX)
      .prop("LastY", &I::FLastY, &I::FLastY)
      .prop("LastScale", &I::FLastScale, &I::FLastScale);
}

}  // namespace velmo
