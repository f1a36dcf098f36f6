// Reading tile set descriptions, and the tile-matrix classes shared with the
// map servers.

#include "framework/Cp1250.h"
#include "mapservices/TileLayer.h"

#include "GoldenListing.h"
#include "TileSetSupport.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::LevelSpec;

// The fields are ID, MinX, MinY, TileWidth, TileHeight, OverX, OverY, MatrixWidth and
// MatrixHeight. This gives a 3 × 2 level of 256-unit tiles overlapping by 6. MaxX is 1000 + 3·256
// − 2·6 = 1756 and MaxY is 2000 + 2·256 − 6 = 2506.
const LevelSpec kGood{QStringLiteral("P1"), 1000, 2000, 256, 256, 6, 6, 3, 2};

// The description bytes are parsed directly, so the map directory only has to exist as a string
// and is never read from disk.
Owned<TGis_VelmoTilesLayer> LayerFrom(const QByteArray& description) {
  auto layer = Create<TGis_VelmoTilesLayer>();
  layer->SetMapDir(QStringLiteral("/maps/set"));
  layer->ReadDefinitionFrom(description);
  return layer;
}

TEST(TileLayer, ReadsTheDescriptionTheOfflineStoreWrites) {
  test::TileSet set(QStringLiteral("j"),
                    {{QStringLiteral("P4"), -700100, -1100100, 2000, 2000, 0, 0, 2, 1}, kGood});
  test::ProtocolScope protocol;
  auto layer = Create<TGis_VelmoTilesLayer>();
  // The trailing delimiter is cut off here so the test can check that the setter puts it back.
  layer->SetPropertyStringByName(QStringLiteral("MapDir"), set.Dir().chopped(1));
  EXPECT_EQ(layer->GetMapDir(), set.Dir());  // the delimiter is added
  layer->SetPropertyStringByName(QStringLiteral("ReadDefinition"), QStringLiteral("True"));
  EXPECT_EQ(layer->FError, 0);
  EXPECT_EQ(layer->FMapName, u"set");
  EXPECT_EQ(layer->FExt, u"j");
  ASSERT_EQ(layer->ElementsCount(), 2);
  TGis_VelmoTilesMatrix* level = layer->GetLevel(1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetMatrix_ID(), u"P1");
  EXPECT_EQ(level->GetName(), u"P1");
  // MaxX = MinX + MatrixWidth * TileWidth - (MatrixWidth - 1) * OverX.
  EXPECT_DOUBLE_EQ(level->MinX(), 1000.0);
  EXPECT_DOUBLE_EQ(level->MaxX(), 1756.0);
  // With two rows, the tile height adds 512 and one overlap of 6 is taken off, which gives 2506.
  EXPECT_DOUBLE_EQ(level->MaxY(), 2000.0 + 512.0 - 6.0);
  // Tile files are named ID_column-row.extension inside the map directory.
  EXPECT_EQ(layer->TileFileName(*level, 2, 1), set.Dir() + QStringLiteral("P1_2-1.j"));
  // The layer covers the union of its levels.
  EXPECT_EQ(layer->GetDoubleRect(), (TDoubleRect{-700100.0, -1100100.0, 1756.0, 2506.0}));
  EXPECT_TRUE(protocol.texts().empty());

  // Reading again replaces the levels.
  layer->SetReadDefinition(true);
  // The count stays at two rather than four, because reading again clears the earlier levels
  // first.
  EXPECT_EQ(layer->ElementsCount(), 2);
}

TEST(TileLayer, AMissingOrUnreadableDescriptionLeavesTheLayerEmpty) {
  QTemporaryDir dir;
  auto layer = Create<TGis_VelmoTilesLayer>();
  layer->SetMapDir(dir.path());
  layer->ReadDefinitionFrom(
      test::Description(QStringLiteral("old"), QStringLiteral("png"), {kGood}));
  ASSERT_EQ(layer->ElementsCount(), 1);
  // Setting ReadDefinition reads from the map directory even when the value is false. Here the
  // directory has no description, so the levels read earlier are dropped.
  layer->SetReadDefinition(false);
  EXPECT_EQ(layer->FError, TGis_VelmoTilesLayer::kDescriptionMissing);
  EXPECT_EQ(layer->ElementsCount(), 0);

  test::ProtocolScope protocol;
  // The five inputs are: not XML, an unclosed element, no bytes, a declaration alone, and one byte
  // more than the size limit.
  for (const QByteArray& bad : {QByteArray("not xml at all"), QByteArray("<map><name>x</name>"),
                                QByteArray(), QByteArray("<?xml version=\"1.0\"?>"),
                                QByteArray(TGis_VelmoTilesLayer::kMaxDescriptionBytes + 1, ' ')}) {
    SCOPED_TRACE(bad.left(30).toStdString());
    auto l = LayerFrom(bad);
    EXPECT_EQ(l->FError, TGis_VelmoTilesLayer::kDescriptionUnreadable);
    EXPECT_EQ(l->ElementsCount(), 0);
    // Each unreadable description gives exactly one problem, and each problem also reaches the
    // protocol, which makes five texts in all.
    EXPECT_EQ(l->Problems().size(), 1);
  }
  EXPECT_EQ(protocol.texts().size(), 5U);
}

// The extension is part of every tile file name. Empty values, path parts, spaces, a leading dot,
// backslashes and overlong names are refused, and the whole description becomes unreadable.
TEST(TileLayer, TileExtensionsThatCannotStandInAFileNameAreRefused) {
  for (const QString& ext :
       {QStringLiteral(""), QStringLiteral("png/../../x"), QStringLiteral("p g"),
        QStringLiteral(".png"), QStringLiteral("png\\x"),
        QStringLiteral("averyveryverylongextension")}) {
    SCOPED_TRACE(ext.toStdString());
    auto layer = LayerFrom(test::Description(QStringLiteral("x"), ext, {kGood}));
    EXPECT_EQ(layer->FError, TGis_VelmoTilesLayer::kDescriptionUnreadable);
    EXPECT_EQ(layer->ElementsCount(), 0);
  }
}

// One good level and one bad one: the bad one is left out with a protocol
// text naming it, the good one is read.
TEST(TileLayer, LevelsThatCannotBeWalkedAreLeftOut) {
  struct Case {
    const char* what;
    QString level;  // the XML of the bad level's children
  };
  // Only the origin, tile width, overlap, column count and ID vary. Row height is 500, there are
  // two rows and OverY is zero, so each case breaks one rule only.
  const auto level = [](const QString& id, const QString& minX, const QString& tileWidth,
                        const QString& overX, const QString& columns) {
    return QStringLiteral(
               "<ID>%1</ID><MinX>%2</MinX><MinY>0</MinY><TileWidth>%3</TileWidth>"
               "<TileHeight>500</TileHeight><OverX>%4</OverX><OverY>0</OverY>"
               "<MatrixWidth>%5</MatrixWidth><MatrixHeight>2</MatrixHeight>")
        .arg(id, minX, tileWidth, overX, columns);
  };
  const QString ok = QStringLiteral("500");
  const std::vector<Case> cases = {
      {"overlap equal to the tile", level("B", "0", ok, "500", "2")},
      {"overlap beyond the tile", level("B", "0", ok, "700.5", "2")},
      {"negative overlap", level("B", "0", ok, "-1", "2")},
      {"overlap not a number", level("B", "0", ok, "ten", "2")},
      {"zero tile width", level("B", "0", "0", "0", "2")},
      {"negative tile width", level("B", "0", "-500", "0", "2")},
      {"zero columns", level("B", "0", ok, "0", "0")},
      {"tile width not a number", level("B", "0", "abc", "0", "2")},
      {"origin not a whole number", level("B", "12.5", ok, "0", "2")},
      {"origin beyond 32 bits", level("B", "99999999999", ok, "0", "2")},
      {"origin missing", QStringLiteral("<ID>B</ID><MinY>0</MinY><TileWidth>500</TileWidth>"
                                        "<TileHeight>500</TileHeight><MatrixWidth>2</MatrixWidth>"
                                        "<MatrixHeight>2</MatrixHeight>")},
      {"parent directory as ID", level("..", "0", ok, "0", "2")},
      {"path in the ID", level("../../etc/x", "0", ok, "0", "2")},
      {"separator in the ID", level("a/b", "0", ok, "0", "2")},
      {"backslash in the ID", level("a\\b", "0", ok, "0", "2")},
      {"absolute ID", level("/tmp/x", "0", ok, "0", "2")},
      {"drive in the ID", level("C:x", "0", ok, "0", "2")},
      {"empty ID", level("", "0", ok, "0", "2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProtocolScope protocol;
    QByteArray xml = test::Description(QStringLiteral("x"), QStringLiteral("png"), {kGood});
    // The bad level is inserted after kGood inside the tile matrix set. That makes it the second
    // level, which the protocol text must name as "level 2".
    xml.replace("</TileMatrixSet>", (QStringLiteral("<TileMatrix>") + c.level +
                                     QStringLiteral("</TileMatrix></TileMatrixSet>"))
                                        .toUtf8());
    auto layer = LayerFrom(xml);
    EXPECT_EQ(layer->FError, 0);
    ASSERT_EQ(layer->ElementsCount(), 1);
    EXPECT_EQ(layer->GetLevel(0)->GetMatrix_ID(), u"P1");
    // MaxX stays at kGood's 1756, so a left-out level adds nothing to the layer's extent either.
    EXPECT_DOUBLE_EQ(layer->MaxX(), 1756.0);
    ASSERT_EQ(protocol.texts().size(), 1U);
    EXPECT_TRUE(protocol.texts()[0].contains(u"level 2")) << protocol.texts()[0].toStdString();
  }
}

TEST(TileLayer, OverlapsReadWithEitherDecimalSeparatorAndDefaultToNone) {
  QByteArray xml = test::Description(QStringLiteral("x"), QStringLiteral("png"), {kGood});
  // "6,5" is read as 6.5, so a comma works as the decimal separator. Removing the element entirely
  // leaves the overlap at zero.
  auto comma = LayerFrom(QByteArray(xml).replace("<OverX>6</OverX>", "<OverX>6,5</OverX>"));
  ASSERT_EQ(comma->ElementsCount(), 1);
  EXPECT_DOUBLE_EQ(comma->GetLevel(0)->FOverX, 6.5);
  auto none = LayerFrom(QByteArray(xml).replace("<OverX>6</OverX>", ""));
  ASSERT_EQ(none->ElementsCount(), 1);
  EXPECT_DOUBLE_EQ(none->GetLevel(0)->FOverX, 0.0);
}

TEST(TileLayer, ADescriptionInWindows1250IsDecoded) {
  QString xml = QString::fromUtf8(
      test::Description(QStringLiteral("Lesní mapa – Žďár"), QStringLiteral("png"), {kGood}));
  // Both the declaration and the bytes are changed to Windows-1250. The name can only match if the
  // reader honours the declared encoding.
  xml.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"Windows-1250\""));
  auto layer = LayerFrom(toCp1250(xml));
  EXPECT_EQ(layer->FError, 0);
  EXPECT_EQ(layer->FMapName, QStringLiteral("Lesní mapa – Žďár"));
  EXPECT_EQ(layer->ElementsCount(), 1);
}

// For server matrices, the model tile width is pixels × scale × 0.00028, the WMTS standard pixel
// size of 0.28 mm. Here that is 256 × 10000 × 0.00028 = 716.8. Without a scale, or with a NaN
// scale, the matrix reports a problem.
TEST(TileMatrix, ServerMatricesMeasureTilesInPixelsAtTheirScale) {
  auto m = Create<TGis_VelmoTilesMatrix>();
  m->FWMTS = true;
  m->FTileWidth = 256;
  m->FTileHeight = 256;
  m->FMatrixWidth = 4;
  m->FMatrixHeight = 4;
  m->SetMinX(0);
  m->SetMinY(0);
  m->SetMaxX(1000);
  m->SetMaxY(1000);
  EXPECT_FALSE(m->Problem().isEmpty());  // no scale
  m->FScale = 10000;
  EXPECT_TRUE(m->Problem().isEmpty()) << m->Problem().toStdString();
  EXPECT_DOUBLE_EQ(m->ModelTileWidth(), 256 * 10000 * 0.00028);
  m->FScale = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(m->Problem().isEmpty());
}

TEST(TileMatrix, SetsLinksAndLimitsFindTheirChildren) {
  auto list = Create<TOwnerEntity>();
  auto setOwned = Create<TGis_VelmoTilesMatrixSet>();
  auto* set = setOwned.get();
  set->FTileMatrixSet_ID = QStringLiteral("JTSK");
  list->AddElement(std::move(setOwned));
  // The second child is a plain entity. GetTileMatrix must return null for it, just as it does for
  // indexes out of range, negative ones included.
  set->AddElement(Create<TGis_VelmoTilesMatrix>());
  set->AddElement(Create<TOwnerEntity>());
  EXPECT_NE(set->GetTileMatrix(0), nullptr);
  EXPECT_EQ(set->GetTileMatrix(1), nullptr);  // not a level
  EXPECT_EQ(set->GetTileMatrix(2), nullptr);
  EXPECT_EQ(set->GetTileMatrix(-1), nullptr);

  // The weak reference shows whether the set is still alive after the links below are destroyed.
  WeakRef<TGis_VelmoTilesMatrixSet> setAlive(set);
  {
    auto link = Create<TGis_VelmoTilesMatrixSetLink>();
    link->SetMatrixSet(set);
    auto* limits = Create<TGis_VelmoTilesMatrixSetLimits>().release();
    limits->AddElement(Create<TGis_VelmoTilesMatrixLimits>());
    link->SetLimits(limits);
    EXPECT_EQ(link->GetMatrixSet(), set);
    EXPECT_NE(limits->GetTileMatrixLimits(0), nullptr);
    EXPECT_EQ(limits->GetTileMatrixLimits(1), nullptr);
    // A link read back from a file has the children but empty fields.
    auto read = Create<TGis_VelmoTilesMatrixSetLink>();
    // A link read back has no MatrixSet field set, so GetMatrixSet finds the set among its
    // children. The MatrixSet property then reports that set's live handle as a number.
    read->AddElement(set);
    EXPECT_EQ(read->GetMatrixSet(), set);
    EXPECT_EQ(read->GetPropertyStringByName(QStringLiteral("MatrixSet")),
              QString::number(set->liveHandle()));
  }
  // The set outlives the links: the list of sets still holds it.
  EXPECT_NE(setAlive.get(), nullptr);
}

// Spaces, inner dots and non-ASCII letters are allowed. Empty values, dot names, either separator,
// a drive colon, a newline and a 256-character name are refused.
TEST(TileMatrix, SafeTileNameParts) {
  for (const QString& s : {QStringLiteral("P1"), QStringLiteral("P0.5"), QStringLiteral("level 3"),
                           QStringLiteral("Úroveň")}) {
    EXPECT_TRUE(IsSafeTileNamePart(s)) << s.toStdString();
  }
  for (const QString& s :
       {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
        QStringLiteral("a\\b"), QStringLiteral("c:"), QStringLiteral("a\nb"), QString(256, u'x')}) {
    EXPECT_FALSE(IsSafeTileNamePart(s)) << s.toStdString();
  }
}

// The classes of the three named registries are listed and compared with the stored listing file.
TEST(ClassRegistry, GoldenListingOfMapServiceClasses) {
  test::ExpectStoredGettersCreateNothing(
      {QStringLiteral("i_Basic"), QStringLiteral("e_TileLayer"), QStringLiteral("i_TileLayer")});
  test::ExpectGoldenListing(
      QStringLiteral(VELMO_TEST_DATA "/mapservices/classes.txt"),
      test::ClassListing({QStringLiteral("i_Basic"), QStringLiteral("e_TileLayer"),
                          QStringLiteral("i_TileLayer")}));
}

}  // namespace
}  // namespace velmo
