/*
 * Tests the project catalogue in four areas. It covers entries keyed by a unit number and an
 * optional year, and lookups with or without a strict year match. It checks that adding a project
 * from an open object model replaces the entry of the same unit and year. Project path properties
 * and layer descriptions are covered too; their attribute types come from short texts, and the
 * descriptions must survive a save and load through a model file. Entries are made through
 * AddEntry, which sets their keys by property name, so the name-keyed setters are what the tests
 * exercise.
 */
#include "models/ProjectCatalogue.h"

#include "models/ForestUnits.h"
#include "persistence/ModelFile.h"

#include "GoldenListing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace velmo {
namespace {

// Compares the class listing rooted at e_Velmo01Projects with the stored text file in the test
// data directory, so any change to that listing fails here until the stored file matches it.
TEST(ProjectCatalogueClasses, GoldenListing) {
  test::ExpectGoldenListing(QStringLiteral(VELMO_TEST_DATA "/models/catalogue_classes.txt"),
                            test::ClassListing({QStringLiteral("e_Velmo01Projects")}));
}

// Creates the entry through the catalogue and sets its key by property name; a year of 0 leaves
// the entry without a year.
TVelmo01LHCInfo* AddEntry(TVelmo01Projects& p, int32_t number, int32_t year) {
  TVelmo01LHCInfo* info = p.NewLHCInfo();
  info->SetPropertyLongIntByName(QStringLiteral("LHCNumber"), number);
  info->SetPropertyLongIntByName(QStringLiteral("LHCYear"), year);
  return info;
}

// The name follows the key each time it is set: the number alone, number_year once the year is
// positive, and the number alone again for -1, so both 0 and -1 count as no year.
TEST(ProjectCatalogue, EntriesAreNamedByTheirKey) {
  auto p = Create<TVelmo01Projects>();
  TVelmo01LHCInfo* info = AddEntry(*p, 123, 0);
  EXPECT_EQ(info->GetName(), QStringLiteral("123"));
  info->SetPropertyLongIntByName(QStringLiteral("LHCYear"), 2015);
  EXPECT_EQ(info->GetName(), QStringLiteral("123_2015"));
  info->SetPropertyLongIntByName(QStringLiteral("LHCYear"), -1);
  EXPECT_EQ(info->GetName(), QStringLiteral("123"));
  TVelmo01KatastrInfo* area = p->NewKatastrInfo();
  area->SetPropertyLongIntByName(QStringLiteral("KatastrNumber"), 605123);
  EXPECT_EQ(area->GetName(), QStringLiteral("605123"));
  // The containers are children made once, whatever the order of access.
  EXPECT_EQ(p->ElementsCount(), 2);
  EXPECT_EQ(p->GetLHCs(), p->GetLHCs());
  EXPECT_EQ(p->GetPropertyStringByName(QStringLiteral("Katastrs")).isEmpty(), false);
}

// The catalogue holds 123/2015, 123 without a year and 456/2020, in that order, and each case
// looks one of them up in one mode.
TEST(ProjectCatalogue, LookupsWithAndWithoutYear) {
  auto p = Create<TVelmo01Projects>();
  EXPECT_EQ(p->GetLHCInfo(123, 2020), nullptr);  // empty catalogue
  TVelmo01LHCInfo* y2015 = AddEntry(*p, 123, 2015);
  TVelmo01LHCInfo* noYear = AddEntry(*p, 123, 0);
  TVelmo01LHCInfo* other = AddEntry(*p, 456, 2020);
  struct Case {
    int32_t number, year;
    bool strict;
    TVelmo01LHCInfo* want;
  };
  // Non-strict, a year with no entry of its own falls back to the yearless entry, and year 0 takes
  // the first entry of the number in list order, here 123/2015. Strict, only an exact year
  // matches, so 123/2020 finds nothing and 123/0 finds the yearless entry. 456/2021 fails even
  // non-strict because 456 has no yearless entry to fall back to.
  const Case cases[] = {
      {123, 2020, false, noYear},  // falls back to the entry without a year
      {123, 2015, false, y2015},   {123, 0, false, y2015},  // 0 takes the first
      {123, 2020, true, nullptr},  {123, 0, true, noYear},   {123, 2015, true, y2015},
      {456, 2021, false, nullptr}, {456, 2020, true, other}, {789, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    // The streamed text names the failing case as number/year and mode.
    EXPECT_EQ(p->GetLHCInfo(c.number, c.year, c.strict), c.want)
        << c.number << "/" << c.year << (c.strict ? " strict" : "");
  }
  TVelmo01KatastrInfo* area = p->NewKatastrInfo();
  area->SetPropertyLongIntByName(QStringLiteral("KatastrNumber"), 7);
  EXPECT_EQ(p->GetKatastrInfo(7), area);
  EXPECT_EQ(p->GetKatastrInfo(8), nullptr);
  // The adapter over the same catalogue must answer with the very same entry.
  ProjectsKatastrCatalogue asCatalogue(*p);
  EXPECT_EQ(asCatalogue.GetKatastrInfo(7), area);
}

// The object model the application has open: "DATA" / "LHC" / the unit.
Owned<TOwnerEntity> ObjectModelWithUnit(int32_t number, int32_t year) {
  auto model = Create<TOwnerEntity>();
  auto* data = model->AddElement(Create<TOwnerEntity>(QStringLiteral("DATA")));
  auto* units = data->AddElement(Create<TOwnerEntity>(QStringLiteral("LHC")));
  auto lhcOwned = Create<Tgis_LHC>();
  // The raw pointer is taken before ownership moves into the LHC container, so the fields can
  // still be set through it.
  auto* lhc = lhcOwned.get();
  lhc->FCislo = number;
  lhc->FROK = year;
  units->AddElement(std::move(lhcOwned));
  return model;
}

// An entry of 604000/2019 already exists next to one of 604000/2009; adding a project for the unit
// 604000/2019 must destroy the first, keep the second at the front, and fill the new entry from
// the project.
TEST(ProjectCatalogue, AddProjectReplacesTheEntryOfTheSameUnitAndYear) {
  auto p = Create<TVelmo01Projects>();
  TVelmo01LHCInfo* older = AddEntry(*p, 604000, 2019);
  TVelmo01LHCInfo* otherYear = AddEntry(*p, 604000, 2009);
  // The weak reference tells whether the replaced entry was destroyed, not merely taken out of the
  // list.
  const WeakRef<TVelmo01LHCInfo> olderAlive(older);
  auto model = ObjectModelWithUnit(604000, 2019);
  auto project = Create<TVELMOLHCProject>();
  project->FComment = QStringLiteral("SHP");
  project->FExternalDataDirectory = QStringLiteral("/data/ext");
  // AddProject must clear the output text on success, so it starts non-empty.
  QString output = QStringLiteral("stale");
  p->AddProject(model.get(), project.get(), output, true, QStringLiteral("profil"));
  EXPECT_TRUE(output.isEmpty());
  // The project takes its name and year from the unit found under DATA/LHC in the model.
  EXPECT_EQ(project->GetName(), QStringLiteral("LHP_604000_2019"));
  EXPECT_EQ(project->FYear, 2019);
  EXPECT_EQ(olderAlive.get(), nullptr);
  ASSERT_EQ(p->GetLHCs()->ElementsCount(), 2);
  EXPECT_EQ(p->GetLHCs()->Get(0), otherYear);
  TVelmo01LHCInfo* entry = p->GetLHCInfo(604000, 2019, true);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetName(), QStringLiteral("604000_2019"));
  // The source type comes from the project's comment and the source path from its external data
  // directory.
  EXPECT_EQ(entry->FSourceTyp, QStringLiteral("SHP"));
  EXPECT_EQ(entry->FSourcePath, QStringLiteral("/data/ext"));
  EXPECT_EQ(entry->FProjectName, QStringLiteral("LHP_604000_2019"));
  EXPECT_TRUE(entry->FUserDataSplitted);
  EXPECT_TRUE(entry->FUserDataUUIDExists);
  EXPECT_EQ(entry->FDataProfileName, QStringLiteral("profil"));

  // Without the unit in the model only the new, empty entry is added.
  auto empty = Create<TOwnerEntity>();
  // Without a unit in the model nothing is replaced: the count goes from 2 to 3 and the project
  // keeps the name it got before.
  p->AddProject(empty.get(), project.get(), output, false, {});
  EXPECT_EQ(p->GetLHCs()->ElementsCount(), 3);
  EXPECT_EQ(project->GetName(), QStringLiteral("LHP_604000_2019"));
}

// The data file path is the data directory plus the project name and .vlm. The existence flags
// read the disk on every query, so creating the file and the DET.BLK directory turns both to true.
TEST(ProjectCatalogue, ProjectPathsAndModifiedFlag) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto project = Create<TVELMOLHCProject>(QStringLiteral("LHP_1_2020"));
  project->SetPropertyStringByName(QStringLiteral("DataDirectory"), dir.path());
  project->SetPropertyStringByName(QStringLiteral("ExternalDataDirectory"), dir.path());
  const QString file = project->GetPropertyStringByName(QStringLiteral("DataFileName"));
  EXPECT_EQ(QDir::cleanPath(file), QDir(dir.path()).filePath(QStringLiteral("LHP_1_2020.vlm")));
  EXPECT_FALSE(project->GetPropertyBooleanByName(QStringLiteral("DataFileExists")));
  EXPECT_FALSE(project->GetPropertyBooleanByName(QStringLiteral("ExternalDataExists")));
  QFile(file).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("DET.BLK")));
  EXPECT_TRUE(project->GetPropertyBooleanByName(QStringLiteral("DataFileExists")));
  EXPECT_TRUE(project->GetPropertyBooleanByName(QStringLiteral("ExternalDataExists")));

  // Clearing Modified also clears FLastChangesExported.
  project->FLastChangesExported = true;
  project->SetPropertyBooleanByName(QStringLiteral("Modified"), false);
  EXPECT_FALSE(project->FLastChangesExported);
}

// TypeString accepts full names, short forms and single letters in either case and reads back the
// canonical name. Anything else, the empty text included, reads back as Unknown.
TEST(LayerDescriptions, TypeTexts) {
  auto prop = Create<TVelmo01Property>();
  const std::pair<const char*, const char*> cases[] = {
      {"Integer", "integer"},   {"int", "integer"}, {"i", "integer"},
      {"bool", "boolean"},      {"Float", "float"}, {"s", "string"},
      {"DateTime", "datetime"}, {"x", "Unknown"},   {"", "Unknown"},
  };
  for (const auto& [in, out] : cases) {
    prop->SetPropertyStringByName(QStringLiteral("TypeString"), QString::fromUtf8(in));
    EXPECT_EQ(prop->GetPropertyStringByName(QStringLiteral("TypeString")), QString::fromUtf8(out))
        << in;
  }
  // The single letter f also sets Typekind to otFloat.
  prop->SetPropertyStringByName(QStringLiteral("TypeString"), QStringLiteral("f"));
  EXPECT_EQ(prop->GetPropertyStringByName(QStringLiteral("Typekind")), QStringLiteral("otFloat"));
}

// A layer description survives a model file: every stored property and the
// tree of attribute sets, groups and attributes.
TEST(LayerDescriptions, RoundTripThroughAModelFile) {
  // Builds layer Tezba holding kind A. The kind holds a float attribute first and then a group
  // that holds a string attribute, and the loaded tree must keep that child order.
  auto layer = Create<TVelmo01UserLayerInfo>(QStringLiteral("Tezba"));
  layer->FValue = QStringLiteral("A;L");
  layer->FShared = true;
  layer->FGroup = 3;
  auto kindOwned = Create<TVelmo01PropertiesInfo>(QStringLiteral("A"));
  auto* kind = kindOwned.get();
  kind->FMapText = QStringLiteral("%Cislo%");
  kind->FMapProps = QStringLiteral("Cislo");
  layer->AddElement(std::move(kindOwned));
  auto attrOwned = Create<TVelmo01Property>(QStringLiteral("Objem"));
  auto* attr = attrOwned.get();
  attr->SetTypeString(QStringLiteral("float"));
  attr->FMinFloat = 0.5;
  attr->FMaxFloat = 99.25;
  attr->FPrec = 2;
  attr->FUnits = QStringLiteral("m³");
  kind->AddElement(std::move(attrOwned));
  auto groupOwned = Create<TVelmo01PropertiesSetInfo>(QStringLiteral("Dreviny"));
  auto* group = groupOwned.get();
  group->FMaxCount = 5;
  kind->AddElement(std::move(groupOwned));
  auto speciesOwned = Create<TVelmo01Property>(QStringLiteral("Drevina"));
  auto* species = speciesOwned.get();
  species->SetTypeString(QStringLiteral("string"));
  species->FMaxLength = 3;
  species->FPattern = QStringLiteral("[A-Z]+");
  group->AddElement(std::move(speciesOwned));

  QString error;
  // Empty bytes mean the save failed, and the error text is then shown.
  const QByteArray bytes = SaveModelBytes(layer.get(), &error);
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << describeLoadError(loaded).toStdString();
  auto* back = dynamic_cast<TVelmo01UserLayerInfo*>(loaded.root.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetName(), QStringLiteral("Tezba"));
  EXPECT_EQ(back->FValue, QStringLiteral("A;L"));
  EXPECT_TRUE(back->FShared);
  EXPECT_EQ(back->FGroup, 3);
  TVelmo01PropertiesInfo* backKind = back->GetPropertiesInfo(QStringLiteral("A"));
  ASSERT_NE(backKind, nullptr);
  // FValue names A and L, but only kind A was added, so looking up L finds nothing.
  EXPECT_EQ(back->GetPropertiesInfo(QStringLiteral("L")), nullptr);
  EXPECT_EQ(backKind->FMapText, QStringLiteral("%Cislo%"));
  ASSERT_EQ(backKind->ElementsCount(), 2);
  auto* backAttr = dynamic_cast<TVelmo01Property*>(backKind->Get(0));
  ASSERT_NE(backAttr, nullptr);
  EXPECT_EQ(backAttr->FTypekind, TVelmo01Type::otFloat);
  EXPECT_EQ(backAttr->FMaxFloat, 99.25);
  EXPECT_EQ(backAttr->FPrec, 2);
  EXPECT_EQ(backAttr->FUnits, QStringLiteral("m³"));
  auto* backGroup = dynamic_cast<TVelmo01PropertiesSetInfo*>(backKind->Get(1));
  ASSERT_NE(backGroup, nullptr);
  EXPECT_EQ(backGroup->FMaxCount, 5);
  auto* backSpecies = dynamic_cast<TVelmo01Property*>(backGroup->Get(0));
  ASSERT_NE(backSpecies, nullptr);
  EXPECT_EQ(backSpecies->GetTypeString(), QStringLiteral("string"));
  EXPECT_EQ(backSpecies->FPattern, QStringLiteral("[A-Z]+"));
}

}  // namespace
}  // namespace velmo
