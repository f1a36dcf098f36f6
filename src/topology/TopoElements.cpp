/*
 * Implements the topology element kinds: locating an object's attribute table file and row through
 * its register, reading and writing fields of that row, export variants that borrow properties
 * from the element they export, and text, line and area accessors that reach into the wrapped
 * geometry, plus each class's published properties. Reading a field takes a fixed order:
 * SetDBFRecord selects the file and row, and GetDBFFieldAsString then reads the current row.
 * WriteDBFField instead names the file and number in a single call. The file name is built from
 * the block name, the type letter and the undivided object's group.
 */
#include "topology/TopoElements.h"

#include "framework/ClassBuilder.h"

#include <QDir>

namespace velmo {

// Example: directory "D:\bl\", type 'P', kind -7 becomes "D:/bl" after the separators are turned
// and the trailing one chopped. The digits are "0007", the number is "-0007" and the result is
// "D:/bl/P-0007.DBF", returned with native separators. A kind such as 12345 keeps all five digits
// because the width is only a minimum.
QString GetDBFNameForTopolObject(const QString& blockDirectory, char type, int32_t kind) {
  // Block names come from model files written on either platform.
  QString directory = blockDirectory;
  // Turning backslashes into slashes first lets the trailing-separator trim and the join below
  // work on one separator.
  directory.replace(u'\\', u'/');
  while (directory.size() > 1 && directory.endsWith(u'/')) directory.chop(1);
  // "%4.4d": at least four digits, the sign before them.
  const QString digits =
      QStringLiteral("%1").arg(qlonglong{kind < 0 ? -int64_t{kind} : kind}, 4, 10, QChar(u'0'));
  // Only the magnitude is zero-padded, and the sign is prefixed afterwards, so the minus always
  // comes first.
  const QString number = kind < 0 ? u'-' + digits : digits;
  const QString file = QChar::fromLatin1(type) + number + QStringLiteral(".DBF");
  const QString joined =
      directory == QStringLiteral("/") ? directory + file : directory + u'/' + file;
  return QDir::toNativeSeparators(joined);
}

// ---- TTopoLElement ----------------------------------------------------------------

char TTopoLElement::GetPhysicalObjectType() {
  // The letter comes from the geometry: B, T, L, P, X, or a blank when there is none.
  return ObjectTypeOfGeometry(GetGeometry());
}

char TTopoLElement::GetObjectType() {
  // The reported object type here is the physical one.
  return GetPhysicalObjectType();
}

QString TTopoLElement::GetDBFName() {
  // The group of the undivided object is used, so the pieces of a divided object resolve to the
  // same table file as their original.
  auto* orig = dynamic_cast<TRegisteredGeometryElement*>(GetOrigElement());
  if (orig == nullptr) return {};
  const QString block = GetBlockName();
  // An empty path means no table, and HasDBFItem, SetDBFRecord and WriteDBFField all answer false
  // for it.
  if (block.isEmpty()) return {};
  return GetDBFNameForTopolObject(block, GetObjectType(), orig->GetGroup());
}

TDatasetElement* TTopoLElement::GetDBFTable() {
  TObjectRegister* reg = GetObjectRegister();
  TDatasetElement* table = reg ? reg->GetDBF() : nullptr;
  // Only a TopolAttributeTable counts as the table; any other dataset on the register is reported
  // as none, which keeps DBFTable and Rows in agreement.
  return dynamic_cast<TopolAttributeTable*>(table) != nullptr ? table : nullptr;
}

TopolAttributeTable* TTopoLElement::Rows() {
  return dynamic_cast<TopolAttributeTable*>(GetDBFTable());
}

bool TTopoLElement::HasDBFItem(const QString& name) {
  TopolAttributeTable* rows = Rows();
  if (rows == nullptr) return false;
  const QString path = GetDBFName();
  // SetForName must select the file before FieldExists runs, because the field test applies to the
  // table it selected.
  return !path.isEmpty() && rows->SetForName(path) && rows->FieldExists(name);
}

bool TTopoLElement::SetDBFRecord() {
  TopolAttributeTable* rows = Rows();
  if (rows == nullptr) return false;
  const QString path = GetDBFName();
  // The row is the owner's slot number in the object register; an unregistered element passes -1.
  return !path.isEmpty() && rows->SetForNameCislo(path, GetOrigNo());
}

QString TTopoLElement::GetDBFFieldAsString(const QString& name) {
  TopolAttributeTable* rows = Rows();
  // This reads whatever row is current, so SetDBFRecord must succeed first or the value belongs to
  // another object's row.
  return rows ? rows->GetFieldAsString(name) : QString();
}

bool TTopoLElement::SetDBFFieldAsString(const QString& name, const QString& value) {
  TopolAttributeTable* rows = Rows();
  return rows != nullptr && rows->SetFieldAsString(name, value);
}

bool TTopoLElement::WriteDBFField(const QString& name, const QString& value) {
  TopolAttributeTable* rows = Rows();
  const QString path = GetDBFName();
  if (rows == nullptr || path.isEmpty()) return false;
  // The row is the one reading uses: the object's number in its register.
  QString error;
  // The file and the number are given together, so the write does not depend on the row the table
  // is currently positioned on.
  if (rows->WriteThrough(path, GetOrigNo(), name, value, &error)) return true;
  // A failed write is reported to the user, with the table's error text appended when it supplied
  // one, and false is returned.
  ShowMessage(QStringLiteral("Položku ") + name + QStringLiteral(" se nepodařilo zapsat do ") +
              path + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
  return false;
}

// ---- export variants ----------------------------------------------------------------

namespace {

// The exported element answers what the export element leaves empty.
QString WithExportFallback(const QString& own, TElement* exported, TElement* self,
                           const QString& name) {
  // A non-empty own value wins. The exported element is never itself asked, which prevents endless
  // recursion through this same override.
  if (!own.isEmpty() || exported == nullptr || exported == self) return own;
  return exported->GetPropertyStringByName(name);
}

}  // namespace

TTopoLElement* TTopolExportPointElement::GetSourceTopolElement() {
  auto* source = dynamic_cast<TTopoLElement*>(GetExportProperties());
  // Without a topology element to export, the element serves as its own source.
  return source ? source : this;
}

QString TTopolExportPointElement::GetPropertyStringByName(const QString& name) {
  return WithExportFallback(TTopolPointElement::GetPropertyStringByName(name),
                            GetExportProperties(), this, name);
}

TTopoLElement* TTopolExportAreaElement::GetSourceTopolElement() {
  auto* source = dynamic_cast<TTopoLElement*>(GetExportProperties());
  return source ? source : this;
}

QString TTopolExportAreaElement::GetPropertyStringByName(const QString& name) {
  return WithExportFallback(TTopolAreaElement::GetPropertyStringByName(name), GetExportProperties(),
                            this, name);
}

// ---- TTopolTextElement ----------------------------------------------------------------

T2DCoordinate* TTopolTextElement::StartPoint() {
  // The coordinate is created on first read, so StartPoint never returns null.
  if (FStartPoint == nullptr) FStartPoint = Create<T2DCoordinate>();
  return FStartPoint.get();
}

void TTopolTextElement::SetStartPoint(T2DCoordinate* point) {
  // Passing the coordinate already held returns early instead of releasing and re-adopting it.
  if (point == FStartPoint.get()) return;
  if (point == nullptr) {
    FStartPoint.reset();
  } else if (point->HolderCount() == 0 && point->NoOwners()) {
    FStartPoint.reset(point);
  } else {
    // Held elsewhere: freeing it with this element would leave the other
    // holder with a freed coordinate.
    FStartPoint = Create<T2DCoordinate>(point->FX, point->FY);
  }
}

QString TTopolTextElement::GetText() {
  auto* text = dynamic_cast<TTextElement*>(GetGeometry());
  return text ? text->FText : QString();
}

void TTopolTextElement::SetText(const QString& value) {
  // Without a text geometry the value is dropped.
  if (auto* text = dynamic_cast<TTextElement*>(GetGeometry())) text->FText = value;
}

void TTopolTextElement::BeforeDestruction() {
  // The start point is released before the base class tears down the rest.
  FStartPoint.reset();
  TTopoLElement::BeforeDestruction();
}

// ---- TTopolLineElement ----------------------------------------------------------------

double TTopolLineElement::GetDelka() {
  auto* line = dynamic_cast<TPolyElement*>(GetGeometry());
  // Any geometry that is not a polyline has length 0.
  return line ? line->GetLength() : 0.0;
}

// ---- TTopolAreaElement ----------------------------------------------------------------

TAreaElement* TTopolAreaElement::AreaGeometry() {
  return dynamic_cast<TAreaElement*>(GetGeometry());
}

double TTopolAreaElement::GetHektars() {
  TAreaElement* area = AreaGeometry();
  // The geometry's area is divided by 10000; for example, 25000 gives 2.5.
  return area ? area->GetArea() / 10000.0 : 0.0;
}

double TTopolAreaElement::GetFixedArea() {
  TAreaElement* area = AreaGeometry();
  return area ? area->GetFixedArea() : 0.0;
}

void TTopolAreaElement::SetFixedArea(double value) {
  // Without an area geometry the value is ignored, and the getters above answer 0.
  if (TAreaElement* area = AreaGeometry()) area->SetFixedArea(value);
}

uint8_t TTopolAreaElement::GetFixedAreaIndex() {
  TAreaElement* area = AreaGeometry();
  return area ? area->GetFixedAreaIndex() : 0;
}

void TTopolAreaElement::SetFixedAreaIndex(uint8_t index) {
  if (TAreaElement* area = AreaGeometry()) area->SetFixedAreaIndex(index);
}

// ---- class tables ------------------------------------------------------------------

const EnumType& topolCodePageEnum() {
  static const EnumType type{QStringLiteral("TTopolCodePage"),
                             {QStringLiteral("cpIBM"), QStringLiteral("cpLatin2"),
                              QStringLiteral("cpKamenickych"), QStringLiteral("cpWindows")}};
  return type;
}

const EnumType& topolTextAttributeEnum() {
  static const EnumType type{QStringLiteral("TTopolTextAttribute"),
                             {QStringLiteral("ZrusenT"), QStringLiteral("OkT"),
                              QStringLiteral("txtZmena"), QStringLiteral("T30")}};
  return type;
}

VELMO_DEFINE_CLASS(TTopoLElement, "e_TopoLElements", b) {
  using E = TTopoLElement;
  // Properties followed by never() are computed from the geometry, register or table rather than
  // held in fields.
  b.prop("Cislo", &E::FCislo, &E::FCislo)
      .prop("Druh", &E::FDruh, &E::FDruh)
      .prop("Barva", &E::FBarva, &E::FBarva)
      .prop("Znacka", &E::FZnacka, &E::FZnacka)
      .prop("Vyber", &E::FVyber, &E::FVyber)
      .prop("Presnost", &E::FPresnost, &E::FPresnost)
      .prop("Symbol", &E::FSymbol, &E::FSymbol)
      .prop("PhysicalObjectType", &E::GetPhysicalObjectType, nullptr)
      .never()
      .prop("ObjectType", &E::GetObjectType, nullptr)
      .never()
      .prop("DBFName", &E::GetDBFName, nullptr)
      .never()
      .prop("SourceTopolElement", &E::GetSourceTopolElement, nullptr)
      .never()
      .prop("DBFTable", &E::GetDBFTable, nullptr)
      .never();
}

// The point kind adds no properties of its own.
VELMO_DEFINE_CLASS(TTopolPointElement, "e_TopoLElements", b) {}

VELMO_DEFINE_CLASS(TTopolExportPointElement, "e_TopoLElements", b) {
  using E = TTopolExportPointElement;
  b  // A reference to the exported element, which lives elsewhere.
      .prop("ExportProperties", &E::GetExportProperties, &E::SetExportProperties)
      .never();
}

VELMO_DEFINE_CLASS(TTopolTextElement, "e_TopoLElements", b) {
  using E = TTopolTextElement;
  // StartPoint is saved only when HasStartPoint allows it; reading it always creates one.
  b.enumeration("CodePage", topolCodePageEnum(), &E::FCodePage, &E::FCodePage)
      .prop("StartPoint", &E::GetStartPoint, &E::SetStartPoint)
      .stored(Stored::by(&E::HasStartPoint))
      .prop("TopolFont", &E::FTopolFont, &E::FTopolFont)
      .prop("Height", &E::FHeight, &E::FHeight)
      .prop("WidthCoef", &E::FWidthCoef, &E::FWidthCoef)
      .prop("Direction", &E::FDirection, &E::FDirection)
      .prop("Slope", &E::FSlope, &E::FSlope)
      .prop("Distance", &E::FDistance, &E::FDistance)
      .set("TextAtrib", topolTextAttributeEnum(), &E::FTextAtrib, &E::FTextAtrib)
      .prop("TextMode", &E::FTextMode, &E::FTextMode)
      // Kept in the text geometry, which stores it.
      .prop("Text", &E::GetText, &E::SetText)
      .never();
}

VELMO_DEFINE_CLASS(TTopolLineElement, "e_TopoLElements", b) {
  using E = TTopolLineElement;
  b.prop("LeftArea", &E::FLeftArea, &E::FLeftArea)
      .prop("RightArea", &E::FRightArea, &E::FRightArea)
      .prop("Delka", &E::GetDelka, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TTopolAreaElement, "e_TopoLElements", b) {
  using E = TTopolAreaElement;
  // LineNo, PaterNo and HasChildren are plain fields, while the properties below them forward to
  // the area geometry.
  b.prop("LineNo", &E::FLineNo, &E::FLineNo)
      .prop("PaterNo", &E::FPaterNo, &E::FPaterNo)
      .prop("HasChildren", &E::FHasChildren, &E::FHasChildren)
      .prop("Hektars", &E::GetHektars, nullptr)
      .never()
      // Kept in the area geometry, which stores them.
      .prop("FixedArea", &E::GetFixedArea, &E::SetFixedArea)
      .never()
      .prop("FixedAreaIndex", &E::GetFixedAreaIndex, &E::SetFixedAreaIndex)
      .never();
}

VELMO_DEFINE_CLASS(TTopolExportAreaElement, "e_TopoLElements", b) {
  using E = TTopolExportAreaElement;
  b.prop("ExportProperties", &E::GetExportProperties, &E::SetExportProperties).never();
}

}  // namespace velmo
