/*
 * Tests the topology element classes: object types taken from the geometry or the class, hectares
 * and lengths, texts and their start point, a round trip through a model file, and property values
 * parsed from text. It also covers by-name property access, which falls back from an element's own
 * properties to its dynamic attributes and then to the row of its register's attribute table. Row
 * access uses MemoryRows, an in-memory table that RowsRegister installs in each type register that
 * RowsBlock creates. A registered line then reads and writes rows keyed by table path and object
 * number, and every write-through is logged. The file ends with the kind catalogue and
 * class-listing checks.
 */
#include "topology/TopoElements.h"

#include "framework/DynamicProperties.h"
#include "framework/PropertyAccess.h"
#include "framework/Values.h"
#include "persistence/ModelFile.h"
#include "topology/TopolKinds.h"

#include "GoldenListing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

namespace velmo {
namespace {

// A shape of the given vertices.
template <class T>
T* NewShape(std::initializer_list<std::pair<double, double>> points) {
  // Adds the vertices in order and recalculates the bounding rectangle. The shape is returned
  // released so that SetGeometry can take it.
  auto* shape = Create<T>().release();
  for (const auto& [x, y] : points) shape->AddXY(x, y);
  shape->RecalculateRect();
  return shape;
}

// ---- object types, hectares, lengths ------------------------------------------------------

TEST(TopoElement, ObjectTypesFollowTheGeometryOrTheClass) {
  // The physical type comes from the geometry class, and is a space when there is none. The
  // logical type is fixed by the topology subclass; only the plain TTopoLElement falls back to the
  // physical type. For example, a TTopolLineElement holding an area geometry is physically 'P' but
  // logically 'L'. The "ObjectType" property reports the logical letter.
  struct Case {
    const char* cls;
    TGeometry* shape;
    char physical;
    char logical;
  };
  const Case cases[] = {
      {"TTopoLElement", nullptr, ' ', ' '},
      {"TTopoLElement", Create<TPointElement>(1.0, 1.0).release(), 'B', 'B'},
      {"TTopoLElement", Create<TTextElement>().release(), 'T', 'T'},
      {"TTopoLElement", Create<TPolyLineElement>().release(), 'L', 'L'},
      {"TTopoLElement", Create<TAreaElement>().release(), 'P', 'P'},
      {"TTopoLElement", Create<TGeometryString>().release(), 'X', 'X'},
      {"TTopolLineElement", Create<TAreaElement>().release(), 'P', 'L'},
      {"TTopolLineElement", nullptr, ' ', 'L'},
      {"TTopolPointElement", nullptr, ' ', 'B'},
      {"TTopolExportPointElement", nullptr, ' ', 'B'},
      {"TTopolTextElement", Create<TPointElement>(0.0, 0.0).release(), 'B', 'T'},
      {"TTopolAreaElement", Create<TPolyLineElement>().release(), 'L', 'P'},
      {"TTopolExportAreaElement", nullptr, ' ', 'P'},
  };
  for (const Case& c : cases) {
    // Creating each element by class name also checks that every class is known to the registry.
    Owned<TElement> made(CreateElementByName(QString::fromLatin1(c.cls)));
    auto* e = dynamic_cast<TTopoLElement*>(made.get());
    ASSERT_NE(e, nullptr) << c.cls;
    if (c.shape != nullptr) e->SetGeometry(c.shape);
    EXPECT_EQ(e->GetPhysicalObjectType(), c.physical) << c.cls;
    EXPECT_EQ(e->GetObjectType(), c.logical) << c.cls;
    EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("ObjectType")),
              QString(QChar::fromLatin1(c.logical)))
        << c.cls;
  }
}

TEST(TopoElement, NumberAndKindAreTheSpaceNumberAndGroup) {
  auto e = Create<TTopolPointElement>();
  e->SetPropertyStringByName(QStringLiteral("Cislo"), QStringLiteral("4711"));
  e->SetPropertyStringByName(QStringLiteral("Druh"), QStringLiteral("12"));
  // The number and kind set by name are what SpaceID and Group report. SetGroup writes back into
  // FDruh.
  EXPECT_EQ(e->GetSpaceID(), 4711);
  EXPECT_EQ(e->GetGroup(), 12);
  e->SetGroup(30);
  EXPECT_EQ(e->FDruh, 30);
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("SpaceID")), QStringLiteral("4711"));
  // An element with no export source is its own topology source.
  EXPECT_EQ(e->GetSourceTopolElement(), e.get());
}

TEST(TopoAreaElement, HectaresAreSignedAndZeroForOtherGeometry) {
  // 100 m × 250 m, in both orientations; the sign is the area geometry's.
  auto area = Create<TTopolAreaElement>();
  auto* ring = NewShape<TAreaElement>({{0, 0}, {0, 250}, {100, 250}, {100, 0}});
  area->SetGeometry(ring);
  // Hectares are the geometry's signed area divided by 10000. The 100 × 250 ring is 25000 m²,
  // giving 2.5 ha; the test does not fix the sign, only that it follows the geometry.
  const double expected = ring->GetArea() / 10000.0;
  EXPECT_DOUBLE_EQ(std::abs(expected), 2.5);
  EXPECT_DOUBLE_EQ(area->GetHektars(), expected);
  area->SetGeometry(NewShape<TAreaElement>({{0, 0}, {100, 0}, {100, 250}, {0, 250}}));
  // The same rectangle with its vertices in the opposite order gives the opposite sign.
  EXPECT_DOUBLE_EQ(area->GetHektars(), -expected);
  // A hole is subtracted.
  auto* outer = NewShape<TAreaElement>({{0, 0}, {0, 250}, {100, 250}, {100, 0}});
  outer->AddHole(NewShape<TAreaElement>({{10, 10}, {10, 60}, {60, 60}, {60, 10}}));
  area->SetGeometry(outer);
  // The 50 × 50 hole removes 2500 m²: 25000 − 2500 = 22500 m², which is 2.25 ha.
  EXPECT_DOUBLE_EQ(std::abs(area->GetHektars()), 2.25);
  area->SetGeometry(NewShape<TPolyLineElement>({{0, 0}, {0, 250}, {100, 250}}));
  // Geometry that is not an area gives exactly 0, which the property prints as "0".
  EXPECT_EQ(area->GetHektars(), 0.0);
  EXPECT_EQ(area->GetPropertyStringByName(QStringLiteral("Hektars")), QStringLiteral("0"));
}

TEST(TopoAreaElement, FixedAreaLivesInTheAreaGeometry) {
  auto area = Create<TTopolAreaElement>();
  area->SetPropertyStringByName(QStringLiteral("FixedArea"), QStringLiteral("12.5"));
  // With no area geometry, the fixed area has nowhere to live and the value set is lost.
  EXPECT_EQ(area->GetFixedArea(), 0.0);
  auto* shape = NewShape<TAreaElement>({{0, 0}, {0, 10}, {10, 10}});
  area->SetGeometry(shape);
  area->SetPropertyStringByName(QStringLiteral("FixedArea"), QStringLiteral("12.5"));
  area->SetPropertyStringByName(QStringLiteral("FixedAreaIndex"), QStringLiteral("3"));
  // Once an area geometry exists, both values are stored in the shape's own fields and read back
  // through the element.
  EXPECT_EQ(shape->FFixedArea, 12.5);
  EXPECT_EQ(shape->FFixedAreaIndex, 3);
  EXPECT_EQ(area->GetPropertyStringByName(QStringLiteral("FixedAreaIndex")), QStringLiteral("3"));
}

TEST(TopoLineElement, LengthAndAreaNumbers) {
  auto line = Create<TTopolLineElement>();
  // A line with no geometry has length 0.
  EXPECT_EQ(line->GetDelka(), 0.0);
  line->SetGeometry(NewShape<TPolyLineElement>({{0, 0}, {3, 4}, {3, 10}}));
  // The length is the sum of the segment lengths: (0,0)–(3,4) is 5 and (3,4)–(3,10) is 6, giving
  // 11.
  EXPECT_DOUBLE_EQ(line->GetDelka(), 11.0);
  line->FLeftArea = 7;
  line->FRightArea = 9;
  // Asking from the beginning gives FLeftArea; asking from the other end gives FRightArea.
  EXPECT_EQ(line->GetRightAreaNoForBegin(true), 7);
  EXPECT_EQ(line->GetRightAreaNoForBegin(false), 9);
}

TEST(TopoTextElement, TextLivesInTheGeometryAndTheStartPointIsOwned) {
  auto text = Create<TTopolTextElement>();
  text->SetText(QStringLiteral("lost"));
  // Without a text geometry, the text has nowhere to be stored and is dropped.
  EXPECT_EQ(text->GetText(), QString());
  auto* shape = Create<TTextElement>().release();
  text->SetGeometry(shape);
  text->SetPropertyStringByName(QStringLiteral("Text"), QStringLiteral("Hájenka"));
  EXPECT_EQ(shape->FText, QStringLiteral("Hájenka"));
  // Reading never creates the start point; it is stored only when present.
  EXPECT_EQ(text->GetStartPoint(), nullptr);
  const PropertyInfo* start = text->classInfo().property(u"StartPoint");
  ASSERT_NE(start, nullptr);
  // The start point property counts as stored only once a point exists. StartPoint() creates the
  // point, unlike GetStartPoint.
  EXPECT_FALSE(start->isStoredFor(*text));
  EXPECT_NE(text->StartPoint(), nullptr);
  EXPECT_TRUE(start->isStoredFor(*text));
  // A free coordinate is adopted; one another list holds is copied.
  auto* free = Create<T2DCoordinate>(1.0, 2.0).release();
  // A coordinate that belongs to no list is adopted as it is, keeping the same pointer.
  text->SetStartPoint(free);
  EXPECT_EQ(text->GetStartPoint(), free);
  auto line = Owned<TPolyLineElement>(NewShape<TPolyLineElement>({{5, 6}, {7, 8}}));
  T2DCoordinate* held = line->GetCoordElement(0);
  // A coordinate already held in the polyline's list is copied instead, so the text gets a new
  // object with the same X of 5.
  text->SetStartPoint(held);
  ASSERT_NE(text->GetStartPoint(), held);
  EXPECT_EQ(text->GetStartPoint()->FX, 5.0);
  // Destroying the text does not touch the polyline's coordinate, which confirms that only the
  // copy was owned.
  text.reset();
  EXPECT_EQ(line->GetCoordElement(0)->FX, 5.0);  // still alive
}

TEST(TopoTextElement, SurvivesAModelFile) {
  auto text = Create<TTopolTextElement>();
  text->FCislo = 5;
  text->FHeight = 2.5;
  text->FTextAtrib = 1u << 1;
  text->FCodePage = TTopolCodePage::cpWindows;
  auto* shape = Create<TTextElement>().release();
  shape->FText = QStringLiteral("Kóta 512");
  text->SetGeometry(shape);
  // StartPoint() creates the point so its coordinates can be set. The large negative values with
  // fractions check that the file keeps them exactly.
  text->StartPoint()->FX = -740000.5;
  text->StartPoint()->FY = -1130000.25;
  QString error;
  const QByteArray bytes = SaveModelBytes(text.get(), &error);
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << describeLoadError(loaded).toStdString();
  auto* back = dynamic_cast<TTopolTextElement*>(loaded.root.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->FCislo, 5);
  EXPECT_EQ(back->FHeight, 2.5);
  EXPECT_EQ(back->FTextAtrib, 1u << 1);
  EXPECT_EQ(back->FCodePage, TTopolCodePage::cpWindows);
  // The text comes back through the text geometry, so the geometry also survived the file.
  EXPECT_EQ(back->GetText(), QStringLiteral("Kóta 512"));
  ASSERT_NE(back->GetStartPoint(), nullptr);
  EXPECT_EQ(back->GetStartPoint()->FX, -740000.5);
  EXPECT_EQ(back->GetStartPoint()->FY, -1130000.25);
  loaded.reset();
}

TEST(TopoTextElement, AttributesAndCodePageAsText) {
  auto text = Create<TTopolTextElement>();
  // Both properties accept the names of their enumerators. "txtZmena" is bit 2.
  text->SetPropertyStringByName(QStringLiteral("CodePage"), QStringLiteral("cpKamenickych"));
  text->SetPropertyStringByName(QStringLiteral("TextAtrib"), QStringLiteral("txtZmena"));
  EXPECT_EQ(text->FCodePage, TTopolCodePage::cpKamenickych);
  EXPECT_EQ(text->FTextAtrib, 1u << 2);
  // A plain number is taken as the whole bit set: decimal 10 is binary 1010, which is bits 1 and
  // 3.
  text->SetPropertyStringByName(QStringLiteral("TextAtrib"), QStringLiteral("10"));
  EXPECT_EQ(text->FTextAtrib, (1u << 1) | (1u << 3));
  EXPECT_EQ(text->GetPropertyStringByName(QStringLiteral("CodePage")),
            QStringLiteral("cpKamenickych"));
}

// ---- by-name access without a table -----------------------------------------------------------

TEST(TopoElement, UnknownNamesChangeNothingOnAnUnregisteredObject) {
  auto e = Create<TTopolLineElement>();
  auto* attributes = Create<TDynamicProperties>().release();
  attributes->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("cesta"));
  e->SetProperties(attributes);
  // On an element that belongs to no register, an unknown name is neither stored nor added to the
  // attributes, so they still hold one entry.
  e->SetPropertyStringByName(QStringLiteral("NEZNAMA"), QStringLiteral("x"));
  EXPECT_FALSE(e->HasPropertyByName(QStringLiteral("NEZNAMA")));
  EXPECT_EQ(attributes->ElementsCount(), 1);
  // Existing attributes and own properties are set and read.
  e->SetPropertyStringByName(QStringLiteral("nazev"), QStringLiteral("lesní cesta"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("lesní cesta"));
  // Own properties such as Barva are set and read by name ignoring case, and they reach the field
  // directly.
  e->SetPropertyLongIntByName(QStringLiteral("Barva"), 5);
  EXPECT_EQ(e->FBarva, 5);
  EXPECT_EQ(e->GetPropertyLongIntByName(QStringLiteral("barva")), 5);
  // With no register there is no table path and no table, and no row can be selected.
  EXPECT_EQ(e->GetDBFName(), QString());
  EXPECT_EQ(e->GetDBFTable(), nullptr);
  EXPECT_FALSE(e->SetDBFRecord());
}

TEST(TopoExportElement, EmptyTextsComeFromTheExportedElement) {
  auto source = Create<TTopolAreaElement>();
  auto* attributes = Create<TDynamicProperties>().release();
  attributes->SetPropertyStringByName(QStringLiteral("POROST"), QStringLiteral("12A"));
  source->SetProperties(attributes);
  auto exported = Create<TTopolExportAreaElement>();
  // Until it is given a source, an export element is its own topology source.
  EXPECT_EQ(exported->GetSourceTopolElement(), exported.get());
  exported->SetExportProperties(source.get());
  EXPECT_EQ(exported->GetSourceTopolElement(), source.get());
  // Attributes the export element lacks are read from the source's dynamic attributes.
  EXPECT_EQ(exported->GetPropertyStringByName(QStringLiteral("POROST")), QStringLiteral("12A"));
  // A plain element exported: it answers, but it is no topology source.
  auto plain = Create<TStringElement>();
  plain->SetValue(QStringLiteral("x"));
  auto point = Create<TTopolExportPointElement>();
  point->SetExportProperties(plain.get());
  // A source that is not a topology element still answers reads, but the export element stays its
  // own topology source.
  EXPECT_EQ(point->GetSourceTopolElement(), point.get());
  EXPECT_EQ(point->GetPropertyStringByName(QStringLiteral("Value")), QStringLiteral("x"));
  plain.reset();
  // The reference does not keep the source alive. Once the source is destroyed it becomes null and
  // reads return empty.
  EXPECT_EQ(point->GetExportProperties(), nullptr);
  EXPECT_EQ(point->GetPropertyStringByName(QStringLiteral("Value")), QString());
}

// ---- the table name -------------------------------------------------------------------------

TEST(TopoTables, TableNameFromBlockTypeAndKind) {
  // The path is the block directory, then the type letter, then the kind padded to four digits,
  // then ".DBF". For example, block "D", type 'P' and kind 12 give "D/P0012.DBF" with the native
  // separator. A trailing separator of either kind is dropped. A kind longer than four digits is
  // not cut, a negative kind is written "-0005", and a space is kept as the type letter.
  const QChar sep = QDir::separator();
  struct Case {
    QString block;
    char type;
    int32_t kind;
    QString file;
  };
  const Case cases[] = {
      {QStringLiteral("D"), 'P', 12, QStringLiteral("D") + sep + QStringLiteral("P0012.DBF")},
      {QStringLiteral("D\\"), 'L', 3, QStringLiteral("D") + sep + QStringLiteral("L0003.DBF")},
      {QStringLiteral("data/blok/"), 'B', 12345,
       QDir::toNativeSeparators(QStringLiteral("data/blok/B12345.DBF"))},
      {QStringLiteral("C:\\lhp\\blok"), 'T', 0,
       QDir::toNativeSeparators(QStringLiteral("C:/lhp/blok/T0000.DBF"))},
      {QStringLiteral("D"), 'X', -5, QStringLiteral("D") + sep + QStringLiteral("X-0005.DBF")},
      {QStringLiteral("D"), ' ', 1, QStringLiteral("D") + sep + QStringLiteral(" 0001.DBF")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDBFNameForTopolObject(c.block, c.type, c.kind), c.file) << c.block.toStdString();
  }
}

// ---- the attribute row through a register's table -------------------------------------------

// An attribute table in memory: rows by table path and object number.
class MemoryRows : public TDatasetElement, public TopolAttributeTable {
 public:
  // Rows are kept as table path → object number → field name → value. Field names are upper-cased
  // on every access, so lookups ignore case only as long as the stored keys are upper case.
  std::map<QString, std::map<int32_t, std::map<QString, QString>>> rows;
  QString currentPath;
  // -1 means no row is selected; reads then give empty and field writes fail.
  int32_t currentRow = -1;
  // Each WriteThrough call is logged, failed ones included, so tests can count the attempts.
  std::vector<std::pair<QString, int32_t>> writes;
  // When set, every WriteThrough fails.
  bool failWrites = false;

  // Selects a table only if its path is already known, and keeps the previous table otherwise.
  bool SetForName(const QString& path) override {
    if (!rows.contains(path)) return false;
    currentPath = path;
    return true;
  }
  bool SetForNameCislo(const QString& path, int32_t n) override {
    // The row is cleared first, so a failed selection never leaves the previous row active.
    currentRow = -1;
    if (!SetForName(path) || !rows[path].contains(n)) return false;
    currentRow = n;
    return true;
  }
  bool FieldExists(const QString& name) override {
    const auto& table = rows[currentPath];
    // A field exists if the first row of the current table has it, so an empty table reports no
    // fields at all.
    return !table.empty() && table.begin()->second.contains(name.toUpper());
  }
  QString GetFieldAsString(const QString& name) override {
    if (currentRow < 0) return {};
    return rows[currentPath][currentRow][name.toUpper()];
  }
  bool SetFieldAsString(const QString& name, const QString& value) override {
    if (currentRow < 0) return false;
    rows[currentPath][currentRow][name.toUpper()] = value;
    return true;
  }
  // Logs the call, then selects the row and writes the field. If failWrites is set or the row is
  // missing, it reports "disk full" and writes nothing.
  bool WriteThrough(const QString& path, int32_t n, const QString& field, const QString& value,
                    QString* error) override {
    writes.emplace_back(path, n);
    if (failWrites || !SetForNameCislo(path, n)) {
      *error = QStringLiteral("disk full");
      return false;
    }
    return SetFieldAsString(field, value);
  }
};

class RowsRegister : public TObjectRegister {
 public:
  // Installs the in-memory table as this register's attribute table.
  RowsRegister() { SetDBF(Create<MemoryRows>()); }
};

class RowsBlock : public TBlockRegister {
 public:
  using TBlockRegister::TBlockRegister;

 protected:
  // Every type register the block creates is a RowsRegister, so each one carries its own
  // MemoryRows.
  TObjectRegister* NewObjectRegister() override { return Create<RowsRegister>().release(); }
};

class RowAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = Create<RowsBlock>(QStringLiteral("blok"));
    line_ = Create<TTopolLineElement>().release();
    line_->FCislo = 21;
    line_->FDruh = 7;
    line_->SetGeometry(NewShape<TPolyLineElement>({{0, 0}, {1, 1}}));
    ASSERT_TRUE(block_->RegisterObject(line_));
    rows_ = dynamic_cast<MemoryRows*>(block_->FindObjectRegister('L')->GetDBF());
    ASSERT_NE(rows_, nullptr);
    path_ = GetDBFNameForTopolObject(QStringLiteral("blok"), 'L', 7);
    rows_->rows[path_][21] = {{QStringLiteral("NAZEV"), QStringLiteral("Na Skalce")},
                              {QStringLiteral("SIRKA"), QStringLiteral("4")},
                              {QStringLiteral("CISLO"), QStringLiteral("21")}};
  }

  Owned<RowsBlock> block_;
  TTopolLineElement* line_ = nullptr;
  MemoryRows* rows_ = nullptr;
  QString path_;
};

TEST_F(RowAccess, ReadsFallBackToTheRowOfTheObjectsNumber) {
  EXPECT_EQ(line_->GetDBFName(), path_);
  // The element finds its table through its register, and the table path comes from the block, the
  // type and the kind.
  EXPECT_EQ(line_->GetDBFTable(), rows_);
  EXPECT_TRUE(line_->HasPropertyByName(QStringLiteral("NAZEV")));
  EXPECT_EQ(line_->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("Na Skalce"));
  // Numeric reads parse the row's text "4".
  EXPECT_EQ(line_->GetPropertyLongIntByName(QStringLiteral("SIRKA")), 4);
  EXPECT_EQ(line_->GetPropertyFloatByName(QStringLiteral("SIRKA")), 4.0);
  // Own properties answer first.
  line_->FBarva = 2;
  // Own properties answer before the row is consulted. A name in neither place reads as empty.
  EXPECT_EQ(line_->GetPropertyStringByName(QStringLiteral("Barva")), QStringLiteral("2"));
  EXPECT_EQ(line_->GetPropertyStringByName(QStringLiteral("CHYBI")), QString());
  // A piece reads the row of the undivided object: same number, its kind.
  auto* piece = Create<TTopolLineElement>().release();
  piece->FCislo = 99;
  piece->FDruh = 1;
  // The piece has another number and kind but joins slot 21, so it uses the undivided object's
  // path (kind 7) and row 21.
  block_->FindObjectRegister('L')->SetObject(21, piece);
  EXPECT_EQ(piece->GetDBFName(), path_);
  EXPECT_EQ(piece->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("Na Skalce"));
}

TEST_F(RowAccess, WritesGoThroughToTheRowThatReadsUse) {
  // The number changed after registration: the row is still the one the
  // object was registered under, for reading and for writing.
  line_->FCislo = 4000;
  line_->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("U Křížku"));
  ASSERT_EQ(rows_->writes.size(), 1u);
  // The only write went to the registered row, 21, not to 4000.
  EXPECT_EQ(rows_->writes[0], std::make_pair(path_, int32_t{21}));
  EXPECT_EQ(line_->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("U Křížku"));
  // Names the row lacks change nothing.
  line_->SetPropertyStringByName(QStringLiteral("CHYBI"), QStringLiteral("x"));
  // A field the table does not report is not written through.
  EXPECT_EQ(rows_->writes.size(), 1u);
  // Own properties never reach the table.
  line_->SetPropertyStringByName(QStringLiteral("cislo"), QStringLiteral("21"));
  // An own property is set on the element without touching the table.
  EXPECT_EQ(line_->FCislo, 21);
  EXPECT_EQ(rows_->writes.size(), 1u);
}

TEST_F(RowAccess, AFailedWriteIsReported) {
  test::CapturedMessages messages;
  rows_->failWrites = true;
  // The failure is reported through the return value and through a message. The by-name write that
  // follows reports its own failure, which makes two messages in total.
  EXPECT_FALSE(line_->WriteDBFField(QStringLiteral("NAZEV"), QStringLiteral("x")));
  line_->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("y"));
  ASSERT_EQ(messages.texts().size(), 2u);
  EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("nepodařilo zapsat")));
  // The message carries the table's own error text.
  EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("disk full")));
  // The row keeps its old value, because the forced failure happens before any field is set.
  EXPECT_EQ(rows_->rows[path_][21][QStringLiteral("NAZEV")], QStringLiteral("Na Skalce"));
}

TEST_F(RowAccess, AnObjectWithoutARowReadsNothing) {
  // Row 22 keeps the table's fields known, so the read fails only because row 21 is missing and
  // does not fall back to another row.
  rows_->rows[path_].erase(21);
  rows_->rows[path_][22] = {{QStringLiteral("NAZEV"), QStringLiteral("jiný")}};
  EXPECT_FALSE(line_->SetDBFRecord());
  EXPECT_EQ(line_->GetPropertyStringByName(QStringLiteral("NAZEV")), QString());
}

// ---- the kind catalogue ----------------------------------------------------------------------

TTopolDruh* NewDruh(const QString& name, int32_t code) {
  // A kind is identified by its name and its FKOD code.
  auto* druh = Create<TTopolDruh>(name).release();
  druh->FKOD = code;
  return druh;
}

TEST(KindCatalogue, FindsKindsByCodeAndName) {
  auto collection = Create<TTopolDruhCollection>();
  collection->AddElement(NewDruh(QStringLiteral("cesta"), 3));
  collection->AddElement(NewDruh(QStringLiteral("potok"), 5));
  // Before any search, the actual kind's name is a single space and its code is 0.
  EXPECT_EQ(collection->GetActualDruhName(), QStringLiteral(" "));
  EXPECT_EQ(collection->GetActualDruhKod(), 0);
  collection->SetPropertyStringByName(QStringLiteral("FindDruhKod"), QStringLiteral("5"));
  EXPECT_EQ(collection->GetActualDruhName(), QStringLiteral("potok"));
  // Searching by code through a property makes the match the actual kind, which the ActualDruh
  // properties then report.
  EXPECT_EQ(collection->GetPropertyStringByName(QStringLiteral("ActualDruhKod")),
            QStringLiteral("5"));
  collection->SetFindDruhKod(42);
  // A code with no match clears the actual kind, and its name falls back to a single space.
  EXPECT_EQ(collection->GetActualDruh(), nullptr);
  EXPECT_EQ(collection->GetPropertyStringByName(QStringLiteral("ActualDruhName")),
            QStringLiteral(" "));
  collection->SetFindDruhName(QStringLiteral("CESTA"));
  // The name search ignores case.
  EXPECT_EQ(collection->GetActualDruhKod(), 3);
  collection->SetFindDruhName(QStringLiteral("louka"));
  EXPECT_EQ(collection->GetActualDruh(), nullptr);
}

TEST(KindCatalogue, TypeCollectionsAreCreatedOnRequestAndSearchedForTheCatalogue) {
  auto catalogue = Create<TTopolDruhy>();
  // Reading by name never creates the collections.
  catalogue->GetPropertyStringByName(QStringLiteral("L"));
  EXPECT_EQ(catalogue->ElementsCount(), 0);
  catalogue->GetL()->AddElement(NewDruh(QStringLiteral("cesta"), 3));
  catalogue->GetB()->AddElement(NewDruh(QStringLiteral("hraniční kámen"), 3));
  EXPECT_EQ(catalogue->ElementsCount(), 2);
  EXPECT_EQ(catalogue->GetL(), catalogue->FindCollection(QStringLiteral("L")));
  catalogue->SetPropertyStringByName(QStringLiteral("FindLDruhKod"), QStringLiteral("3"));
  // A per-type search sets the actual kind in that collection, and the catalogue reports the kind
  // from the collection searched last.
  EXPECT_EQ(catalogue->GetActualDruhName(), QStringLiteral("cesta"));
  EXPECT_EQ(catalogue->GetL()->GetActualDruhName(), QStringLiteral("cesta"));
  catalogue->SetFindBDruhName(QStringLiteral("hraniční kámen"));
  EXPECT_EQ(catalogue->GetActualDruhName(), QStringLiteral("hraniční kámen"));
  // The catalogue's own searches do nothing.
  catalogue->SetFindDruhKod(99);
  // The catalogue's own search is ignored and leaves the previous answer in place.
  EXPECT_EQ(catalogue->GetActualDruhName(), QStringLiteral("hraniční kámen"));
  catalogue->SetFindLDruhKod(99);
  // A per-type search that finds nothing clears the catalogue's answer.
  EXPECT_EQ(catalogue->GetActualDruh(), nullptr);
}

TEST(KindCatalogue, LoadsFromAModelFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Zn.vlm"));
  {
    auto catalogue = Create<TTopolDruhy>();
    TTopolDruh* road = NewDruh(QStringLiteral("Lesní cesta"), 3);
    road->FBarva = 0x00808080;
    road->FTyp = 'L';
    road->FTrida = QStringLiteral("komunikace");
    catalogue->GetL()->AddElement(road);
    catalogue->GetP()->AddElement(NewDruh(QStringLiteral("Holina"), 12));
    catalogue->GetL()->SetFindDruhKod(3);
    // Besides the kinds and their fields, the L collection's current search result is saved as
    // well.
    ASSERT_TRUE(SaveModelFile(catalogue.get(), path).ok);
  }
  QString error;
  Owned<TTopolDruhy> loaded = LoadTopolDruhy(path, &error);
  ASSERT_NE(loaded, nullptr) << error.toStdString();
  TTopolDruhCollection* lines = loaded->FindCollection(QStringLiteral("L"));
  ASSERT_NE(lines, nullptr);
  TTopolDruh* road = lines->FindDruhKod(3);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->GetName(), QStringLiteral("Lesní cesta"));
  EXPECT_EQ(road->FBarva, 0x00808080);
  EXPECT_EQ(road->FTyp, 'L');
  EXPECT_EQ(road->FTrida, QStringLiteral("komunikace"));
  // The search result survives loading: the road is still the actual kind.
  EXPECT_EQ(lines->GetActualDruh(), road);
  loaded->SetFindDruhName(QString());
  // Clearing the catalogue's own name search first leaves only the per-type lookup, which matches
  // the name regardless of case.
  loaded->SetFindLDruhName(QStringLiteral("lesní cesta"));
  EXPECT_EQ(loaded->GetActualDruhKod(), 3);

  // A catalogue inside another tree is taken out of it.
  const QString nested = dir.filePath(QStringLiteral("nested.vlm"));
  {
    auto root = Create<TOwnerEntity>(QStringLiteral("system"));
    auto catalogueOwned = Create<TTopolDruhy>();
    auto* catalogue = catalogueOwned.get();
    catalogue->GetB()->AddElement(NewDruh(QStringLiteral("Kámen"), 1));
    root->AddElement(std::move(catalogueOwned));
    ASSERT_TRUE(SaveModelFile(root.get(), nested).ok);
  }
  // A catalogue stored inside another tree is still found and returned on its own.
  loaded = LoadTopolDruhy(nested, &error);
  ASSERT_NE(loaded, nullptr) << error.toStdString();
  EXPECT_NE(loaded->GetB()->FindDruhName(QStringLiteral("kámen")), nullptr);

  // Files without a catalogue, or no model file at all, give a reason.
  const QString other = dir.filePath(QStringLiteral("other.vlm"));
  {
    auto root = Create<TOwnerEntity>(QStringLiteral("nothing"));
    ASSERT_TRUE(SaveModelFile(root.get(), other).ok);
  }
  // A file without a catalogue gives null and an error that names the missing class.
  EXPECT_EQ(LoadTopolDruhy(other, &error), nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("TTopolDruhy")));
  // A file that does not exist gives null with some error text.
  EXPECT_EQ(LoadTopolDruhy(dir.filePath(QStringLiteral("missing.vlm")), &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

TEST(TopologyClasses, StoredGettersCreateNothing) {
  // For each listed group, reading a stored property must not create the object it returns.
  test::ExpectStoredGettersCreateNothing(
      {QStringLiteral("E_Regist"), QStringLiteral("e_TopoLElements"), QStringLiteral("E_QTree"),
       QStringLiteral("E_node"), QStringLiteral("T_Topol")});
}

TEST(TopologyClasses, GoldenListing) {
  // Checks that the class listing of the same groups still matches the expected listing in the
  // test data.
  test::ExpectGoldenListing(
      QStringLiteral(VELMO_TEST_DATA "/topology/classes.txt"),
      test::ClassListing({QStringLiteral("E_Regist"), QStringLiteral("e_TopoLElements"),
                          QStringLiteral("E_QTree"), QStringLiteral("E_node"),
                          QStringLiteral("T_Topol")}));
}

}  // namespace
}  // namespace velmo
