/*
 * Tests how the cadastre catalogue turns stored model names into paths inside the project
 * directory, and how AddKatastr fills a catalogue from the PARCELY model under the world's DATA
 * entity. A small catalogue subclass keeps TTestKatastrInfo entries in an owned entity. It answers
 * look-ups by area number and creates entries on request, so the test can read back every entry
 * AddKatastr wrote. Empty files made with Touch show which earlier model files AddKatastr deletes
 * and which it leaves. The last test empties a repository item through its Empty property.
 */
#include "models/CadastreCatalogue.h"

#include "models/Cadastre.h"

#include "framework/ClassBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velmo {

// A catalogue entry of the shape the project catalogue keeps.
class TTestKatastrInfo : public TOwnerEntity {
  VELMO_CLASS(TTestKatastrInfo, TOwnerEntity)

 public:
  int32_t FKatastrNumber = 0;
  QString FSourceTyp;
  QString FSourcePath;
  QString FProjectName;
};

// Registers each of the four fields as a property that is read and written directly through its
// member.
VELMO_DEFINE_CLASS(TTestKatastrInfo, "CadastreCatalogueTest", b) {
  using I = TTestKatastrInfo;
  b.prop("KatastrNumber", &I::FKatastrNumber, &I::FKatastrNumber)
      .prop("SourceTyp", &I::FSourceTyp, &I::FSourceTyp)
      .prop("SourcePath", &I::FSourcePath, &I::FSourcePath)
      .prop("ProjectName", &I::FProjectName, &I::FProjectName);
}

namespace {

class Catalogue : public KatastrCatalogue {
 public:
  // Searches the entries in order and returns the first with that area number, or null when none
  // matches; the cast holds because every entry in this test is added through NewKatastrInfo.
  TElement* GetKatastrInfo(int32_t number) override {
    for (TElement* e : entries->Elements()) {
      if (static_cast<TTestKatastrInfo*>(e)->FKatastrNumber == number) return e;
    }
    return nullptr;
  }
  // Appends a new entry with all fields at their defaults; entries keeps ownership and only the
  // raw pointer is returned.
  TElement* NewKatastrInfo() override {
    auto* entry = entries->AddElement(Create<TTestKatastrInfo>());
    return entry;
  }
  TTestKatastrInfo* Entry(int32_t number) {
    return static_cast<TTestKatastrInfo*>(GetKatastrInfo(number));
  }
  // Presets an entry the way an earlier registration would have left it, with only the area number
  // and the stored project file name filled in.
  TTestKatastrInfo* Add(int32_t number, const QString& projectName) {
    auto* entry = static_cast<TTestKatastrInfo*>(NewKatastrInfo());
    entry->FKatastrNumber = number;
    entry->FProjectName = projectName;
    return entry;
  }
  Owned<TOwnerEntity> entries = Create<TOwnerEntity>();
};

// Creates the parent directories first, then an empty file; a failed open ends only this helper,
// not the calling test.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(CadastreCatalogue, StoredNamesStayInsideTheProjectDirectory) {
  const QString dir = QStringLiteral("/data/project");
  const struct {
    const char* stored;
    const char* expected;
  } cases[] = {
      {"KN.vlm", "/data/project/KN.vlm"},
      {"sub\\KN.vlm", "/data/project/sub/KN.vlm"},
      {"sub/./KN.vlm", "/data/project/sub/KN.vlm"},
      {"../KN.vlm", ""},
      {"sub\\..\\..\\KN.vlm", ""},
      {"/etc/passwd", ""},
      {"\\\\server\\share\\KN.vlm", ""},
      {"C:\\data\\KN.vlm", ""},
      {"", ""},
      {".", ""},
  };
  // Backslashes count as separators and "." segments vanish. A name that leaves the directory
  // through "..", is absolute, names a share or a drive, or is empty or "." maps to an empty
  // string.
  for (const auto& k : cases)
    EXPECT_EQ(CatalogueModelPath(dir, QString::fromLatin1(k.stored)),
              QString::fromLatin1(k.expected))
        << k.stored;
}

TEST(CadastreCatalogue, AddKatastrRegistersAreasAndReplacesOldFiles) {
  QTemporaryDir tmp;
  const QString project = QDir(tmp.path()).filePath(QStringLiteral("project"));
  // outside.vlm lies next to the project directory, not inside it, so only a path that escapes the
  // project could reach it.
  const QString outside = QDir(tmp.path()).filePath(QStringLiteral("outside.vlm"));
  Touch(QDir(project).filePath(QStringLiteral("sub/old605.vlm")));
  Touch(QDir(project).filePath(QStringLiteral("keep.vlm")));
  Touch(outside);

  auto world = Create<TOwnerEntity>(QStringLiteral("WORLD"));
  Catalogue catalogue;
  // No "DATA", then an empty "PARCELY": nothing changes.
  EXPECT_EQ(
      AddKatastr(world.get(), catalogue, QStringLiteral("src"), QStringLiteral("KN.vlm"), project),
      0);
  auto* data = world->AddElement(Create<TOwnerEntity>(QStringLiteral("DATA")));
  auto modelOwned = Create<Tgis_ParcelModel>();
  auto* model = modelOwned.get();
  model->SetName(QStringLiteral("PARCELY"));
  data->AddElement(std::move(modelOwned));
  // With DATA present but a PARCELY model that has no areas yet, the call still returns 0 and adds
  // no entry.
  EXPECT_EQ(
      AddKatastr(world.get(), catalogue, QStringLiteral("src"), QStringLiteral("KN.vlm"), project),
      0);
  EXPECT_EQ(catalogue.entries->ElementsCount(), 0);

  // Four areas, three of which already have entries from an earlier registration; 608 has none.
  for (int32_t n : {605, 606, 607, 608}) model->CreateKatastrCislo(n);
  catalogue.Add(605, QStringLiteral("sub\\old605.vlm"));  // deleted
  catalogue.Add(606, QStringLiteral("..\\outside.vlm"));  // refused
  catalogue.Add(607, QStringLiteral("KEEP.vlm"));         // another model of the same name
  // The call returns 4, one for each area, and afterwards each area has exactly one entry, whether
  // or not it had one before.
  EXPECT_EQ(AddKatastr(world.get(), catalogue, QStringLiteral("D:\\shp"),
                       QStringLiteral("keep.vlm"), project),
            4);
  // 605's stored name resolves to sub/old605.vlm inside the project, so that file is deleted.
  // 606's name escapes the project and resolves to nothing, so the outside file survives.
  // keep.vlm, the name registered now, also stays.
  EXPECT_FALSE(QFile::exists(QDir(project).filePath(QStringLiteral("sub/old605.vlm"))));
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(QFile::exists(QDir(project).filePath(QStringLiteral("keep.vlm"))));
  EXPECT_EQ(catalogue.entries->ElementsCount(), 4);
  for (int32_t n : {605, 606, 607, 608}) {
    TTestKatastrInfo* entry = catalogue.Entry(n);
    ASSERT_NE(entry, nullptr) << n;
    // Every entry, old or new, is overwritten with source type "SHP", the given source path and
    // the new project name.
    EXPECT_EQ(entry->FSourceTyp, QStringLiteral("SHP"));
    EXPECT_EQ(entry->FSourcePath, QStringLiteral("D:\\shp"));
    EXPECT_EQ(entry->FProjectName, QStringLiteral("keep.vlm"));
  }
}

TEST(CadastreCatalogue, EmptyingARepositoryItem) {
  auto item = Create<TVelmo01KRElement>();
  auto* model = item->AddElement(Create<Tgis_ParcelModel>());
  model->FAutoCreate = true;
  model->CreateKatastrCislo(605);
  model->CreateParcelaCislo(1, 0, -1);
  item->AddElement(Create<TOwnerEntity>());
  // Empty reads "False" while the item holds elements, and writing "False" keeps both children;
  // writing "True" removes all of them.
  EXPECT_EQ(item->GetPropertyStringByName(QStringLiteral("Empty")), QStringLiteral("False"));
  item->SetPropertyStringByName(QStringLiteral("Empty"), QStringLiteral("False"));
  EXPECT_EQ(item->ElementsCount(), 2);
  item->SetPropertyStringByName(QStringLiteral("Empty"), QStringLiteral("True"));
  EXPECT_EQ(item->ElementsCount(), 0);
  EXPECT_TRUE(item->GetEmpty());
}

}  // namespace
}  // namespace velmo
