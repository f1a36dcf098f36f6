// The demo cadastre, checked against the links the generator wrote down as
// it made them (Demo_KN.txt), not against the model's own reading code.

#include "DemoProject.h"

#include "TestSupport.h"

#include "models/Cadastre.h"
#include "models/ForestModel.h"
#include "persistence/ModelFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <tuple>

namespace velmo {
namespace {

// Generates a demo project once for the suite and checks its data model and the velmo parcels
// command against the links file the generator writes. SetUpTestSuite reads each six-field
// tab-separated line of that file into links_, keyed by stand, with the set of parcel groups it
// lies on. The static members are shared by all tests and released in TearDownTestSuite. One test
// walks every stand group of the loaded data model and compares what it reads with links_; the
// other runs velmo for a sample of stands and compares its answers. Velmo here also waits for the
// process to start, and allows longer run times.
struct VelmoRun {
  int status = -1;
  QString out;
  QString err;
};

VelmoRun Velmo(const QStringList& args) {
  QProcess process;
  process.start(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/velmo/velmo")),
      args);
  VelmoRun run;
  // A start that fails or takes over 30 s, or a run over 120 s, leaves status -1.
  if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// "ODD DIL POR" of a stand.
using StandKey = std::tuple<int, QString, QString>;
// Parcel group of a link: area code, group number, stand group ("-": the
// whole stand).
using GroupKey = std::tuple<int, int, QString>;

class DemoCadastre : public ::testing::Test {
 protected:
  // Runs once for the whole suite, with a fixed seed and a single thread.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    demo::DemoOptions options;
    options.directory = dir_->path();
    options.groups = 400;
    options.seed = 5;
    options.threads = 1;
    result_ = std::make_unique<demo::DemoResult>(demo::GenerateDemoProject(options));
    // On failure the data stays empty, and SetUp then fails each test with the generator's error.
    if (!result_->ok) return;
    QFile file(result_->cadastreLinksFile);
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList f = line.split(u'\t');
      if (f.size() != 6) continue;
      // The fields are ODD, DIL, POR, stand group, area code and group number. For example, "12 3
      // b - 601 45" adds {601, 45, "-"} to stand {12, "3", "b"}.
      links_[{f[0].toInt(), f[1], f[2]}].insert({f[4].toInt(), f[5].toInt(), f[3]});
    }
  }
  static void TearDownTestSuite() {
    result_.reset();
    dir_.reset();
  }
  // Stops each test early if generation failed or the links file gave no usable lines.
  void SetUp() override {
    ASSERT_TRUE(result_->ok) << result_->error.toStdString();
    ASSERT_FALSE(links_.empty());
  }

  static std::unique_ptr<QTemporaryDir> dir_;
  static std::unique_ptr<demo::DemoResult> result_;
  static std::map<StandKey, std::set<GroupKey>> links_;
};

std::unique_ptr<QTemporaryDir> DemoCadastre::dir_;
std::unique_ptr<demo::DemoResult> DemoCadastre::result_;
std::map<StandKey, std::set<GroupKey>> DemoCadastre::links_;

// Builds the same key as SetUpTestSuite, from the stand's ODD, the DIL's name and the stand's own
// name.
StandKey KeyOf(Tgis_Porost& stand) {
  return {stand.GetOddeleni(), stand.Get_Dilec()->GetName(), stand.GetName()};
}

TEST_F(DemoCadastre, TheDataModelLinksEveryStandAsTheGeneratorMeant) {
  ModelLoadResult loaded = LoadModelFile(result_->dataModelFile);
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  auto* data = dynamic_cast<TEntity*>(loaded.root.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetName(), QStringLiteral("DATA"));
  auto* forest = dynamic_cast<Tgis_ForestModel*>(data->FindElementName(QStringLiteral("LHC")));
  auto* parcels = dynamic_cast<Tgis_ParcelModel*>(data->FindElementName(QStringLiteral("PARCELY")));
  auto* owners = dynamic_cast<Tgis_Majitele*>(data->FindElementName(QStringLiteral("MAJITELE")));
  ASSERT_TRUE(forest && parcels && owners);
  // The number of cadastral areas must match the number the generator reports.
  EXPECT_EQ(static_cast<int>(parcels->Katastry().size()), result_->cadastralAreas);

  // Every stand lies on a parcel group as a whole, and reads there what the
  // generator linked.
  std::set<StandKey> stands;
  std::map<Tgis_SkupinaParcel*, std::set<StandKey>> standsOfGroup;
  ForEachStandGroup(*forest, [&](Tgis_PorostniSkupina& g) {
    Tgis_Porost* stand = g.Get_Porost();
    const StandKey key = KeyOf(*stand);
    const auto it = links_.find(key);
    ASSERT_NE(it, links_.end()) << std::get<0>(key) << std::get<1>(key).toStdString();
    auto* pg = dynamic_cast<Tgis_SkupinaParcel*>(g.GetSkupinaParcel());
    ASSERT_NE(pg, nullptr);
    // A stand group on a parcel group other than its stand's is keyed by its own name; otherwise
    // it counts as the whole stand, "-".
    const bool own = pg != stand->GetSkupinaParcel();
    const GroupKey read{pg->GetKU_KOD(), pg->FCislo, own ? g.GetName() : QStringLiteral("-")};
    EXPECT_EQ(it->second.count(read), 1u) << StandGroupLabel(g).toStdString();
    // KU_KOD and VLASTNIK read through the stand group must equal the values of the parcel group
    // it lies on.
    EXPECT_EQ(g.GetPropertyLongIntByName(QStringLiteral("KU_KOD")), pg->GetKU_KOD());
    EXPECT_EQ(g.GetPropertyStringByName(QStringLiteral("VLASTNIK")), pg->GetVlastnik());
    stands.insert(key);
    // Groups the stands by their stand's own parcel group, which is what the sharing count below
    // relies on.
    standsOfGroup[dynamic_cast<Tgis_SkupinaParcel*>(stand->GetSkupinaParcel())].insert(key);
  });
  // Every linked stand was met, and the count equals the generator's.
  EXPECT_EQ(stands.size(), links_.size());
  EXPECT_EQ(static_cast<int>(stands.size()), result_->stands);

  // Parcel groups carry several stands, and owners own several parcels.
  size_t shared = 0;
  // Counts parcel groups that carry more than one stand.
  for (const auto& [group, keys] : standsOfGroup) shared += keys.size() > 1 ? 1 : 0;
  EXPECT_GT(shared, 10u);
  int busyOwners = 0;
  // Counts owners that have at least one element.
  for (TElement* e : owners->Elements()) busyOwners += e->NoElements() ? 0 : 1;
  EXPECT_GT(busyOwners, 10);
  EXPECT_GT(result_->splitParcels, 0);
  loaded.reset();
}

TEST_F(DemoCadastre, VelmoParcelsAnswersFromTheLinks) {
  // Stands with a stand group on land of its own, and every tenth other
  // one; thirty in all.
  std::vector<StandKey> sample;
  int n = 0;
  for (const auto& [key, groups] : links_) {
    // Because of short-circuiting, n counts only stands with a single group, so every tenth of
    // those is taken, along with every stand with several groups, up to 30 in all.
    if ((groups.size() > 1 || n++ % 10 == 0) && sample.size() < 30) sample.push_back(key);
  }
  ASSERT_GT(sample.size(), 10u);
  for (const StandKey& key : sample) {
    const auto& [odd, dil, por] = key;
    const VelmoRun run =
        Velmo({QStringLiteral("parcels"), result_->dataModelFile, QString::number(odd), dil, por});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    std::set<GroupKey> answered;
    // Each answer line has eight tab-separated fields: area code, group number and stand group are
    // at 0, 2 and 3, and field 4 must not be empty.
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList f = line.split(u'\t');
      ASSERT_EQ(f.size(), 8) << line.toStdString();
      answered.insert({f[0].toInt(), f[2].toInt(), f[3]});
      EXPECT_FALSE(f[4].isEmpty());
    }
    EXPECT_EQ(answered, links_.at(key)) << odd << dil.toStdString() << por.toStdString();
  }

  const auto& [odd, dil, por] = sample.front();
  const QString file = result_->dataModelFile;
  // Exit codes: 3 for an unknown ODD, 2 for a missing POR argument or a non-numeric ODD, and 1 for
  // a model file that does not exist.
  EXPECT_EQ(Velmo({QStringLiteral("parcels"), file, QStringLiteral("999"), dil, por}).status, 3);
  EXPECT_EQ(Velmo({QStringLiteral("parcels"), file, QString::number(odd), dil}).status, 2);
  EXPECT_EQ(Velmo({QStringLiteral("parcels"), file, QStringLiteral("x"), dil, por}).status, 2);
  EXPECT_EQ(Velmo({QStringLiteral("parcels"), dir_->filePath(QStringLiteral("none.vlm")),
                   QString::number(odd), dil, por})
                .status,
            1);
  // The forest model alone has no cadastre: the stand lies on nothing.
  const VelmoRun bare =
      Velmo({QStringLiteral("parcels"), result_->forestModelFile, QString::number(odd), dil, por});
  // With the forest model alone, the stand is found but lies on no parcel group, so the command
  // exits 3 and says so.
  EXPECT_EQ(bare.status, 3);
  EXPECT_TRUE(bare.err.contains(QStringLiteral("no parcel group"))) << bare.err.toStdString();
}

}  // namespace
}  // namespace velmo
