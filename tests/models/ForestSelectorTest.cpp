#include "models/ForestSelector.h"

#include "ForestTestSupport.h"
#include "TestSupport.h"

#include "persistence/ModelFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace velmo {
namespace {

using test::Square;
using test::SquareGroup;

Owned<TForestModelSelector> GroupSelector(Tgis_ForestModel* model) {
  auto selector = Create<TForestModelSelector>();
  selector->SetForestModel(model);
  selector->SetFrameClassName(QStringLiteral("Tgis_PorostniSkupina"));
  selector->SetReferenceFrameClassName(QStringLiteral("Tgis_PorostniSkupina"));
  return selector;
}

QString LabelAt(TForestModelSelector& selector, double x, double y) {
  auto* group = dynamic_cast<Tgis_PorostniSkupina*>(selector.FindAt(x, y));
  return group != nullptr ? StandGroupLabel(*group) : QStringLiteral("-");
}

// Two compartments; 1A1 holds two overlapping groups, the second "1b"
// reaching into the first "1a" from the east; group 2A1 3 has a hole.
Owned<Tgis_ForestModel> TwoCompartments() {
  auto model = Create<Tgis_ForestModel>();
  SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1a"), 0, 0, 100);
  SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1b"), 80, 0,
              100);
  Tgis_PorostniSkupina* holed = SquareGroup(*model, 2, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("3"), 300, 0, 100);
  holed->AreaGeometry()->AddHole(Square(340, 40, 20));
  model->SetUpdateAll(true);
  return model;
}

TEST(ForestSelector, FindsTheGroupUnderAPoint) {
  auto model = TwoCompartments();
  auto selector = GroupSelector(model.get());
  EXPECT_EQ(LabelAt(*selector, 10, 10), QStringLiteral("1A1 1a"));
  EXPECT_EQ(selector->GetOutput(), selector->GetActualFrame());
  EXPECT_EQ(LabelAt(*selector, 150, 50), QStringLiteral("1A1 1b"));
  EXPECT_EQ(LabelAt(*selector, 310, 90), QStringLiteral("2A1 3"));
  EXPECT_EQ(LabelAt(*selector, 350, 50), QStringLiteral("-"));  // in the hole
  EXPECT_EQ(selector->GetActualFrame(), nullptr);
  EXPECT_EQ(LabelAt(*selector, 250, 50), QStringLiteral("-"));  // between compartments
  EXPECT_EQ(LabelAt(*selector, -1, 50), QStringLiteral("-"));
}

TEST(ForestSelector, OverlapsGoToTheFirstGroupUnlessTheLastStillHolds) {
  auto model = TwoCompartments();
  auto selector = GroupSelector(model.get());
  EXPECT_EQ(LabelAt(*selector, 90, 50), QStringLiteral("1A1 1a"));  // first in order
  EXPECT_EQ(LabelAt(*selector, 150, 50), QStringLiteral("1A1 1b"));
  // Still inside 1b: kept without a new search, though 1a comes first.
  EXPECT_EQ(LabelAt(*selector, 90, 50), QStringLiteral("1A1 1b"));
}

TEST(ForestSelector, NothingWithoutAModelAClassOrWhileBusy) {
  auto model = TwoCompartments();
  auto selector = GroupSelector(model.get());
  selector->SetFrameClassName(QStringLiteral("NoSuchClass"));
  EXPECT_EQ(selector->GetFrameClassName(), QString());
  EXPECT_EQ(LabelAt(*selector, 10, 10), QStringLiteral("-"));
  selector->SetFrameClassName(QStringLiteral("Tgis_PorostniSkupina"));
  selector->SetBusy(true);
  EXPECT_EQ(LabelAt(*selector, 10, 10), QStringLiteral("-"));
  selector->SetBusy(false);
  EXPECT_EQ(LabelAt(*selector, 10, 10), QStringLiteral("1A1 1a"));
  EXPECT_FALSE(selector->GetBusy());
  // Another model clears the unit found.
  auto other = TwoCompartments();
  selector->SetForestModel(other.get());
  EXPECT_EQ(selector->GetActualFrame(), nullptr);
  selector->SetForestModel(nullptr);
  EXPECT_EQ(LabelAt(*selector, 10, 10), QStringLiteral("-"));
}

TEST(ForestSelector, StandsAsFramesAndReferenceFrames) {
  auto model = TwoCompartments();
  auto selector = GroupSelector(model.get());
  selector->SetFrameClassName(QStringLiteral("Tgis_Porost"));
  selector->SetReferenceFrameClassName(QStringLiteral("Tgis_Dilec"));
  // A stand has no geometry of its own: it is never hit.
  EXPECT_EQ(selector->FindAt(10, 10), nullptr);
  selector->SetFrameClassName(QStringLiteral("Tgis_PorostniSkupina"));
  EXPECT_NE(selector->FindAt(10, 10), nullptr);
  ASSERT_NE(selector->GetActualReferenceFrame(), nullptr);
  EXPECT_EQ(selector->GetActualReferenceFrame()->className(), QStringLiteral("Tgis_Dilec"));
  selector->FindAt(250, 50);
  EXPECT_EQ(selector->GetActualReferenceFrame(), nullptr);
}

TEST(ForestSelector, CursorsCascade) {
  auto model = TwoCompartments();
  auto selector = GroupSelector(model.get());
  model->SetActualLHC(model->FirstLHC());
  model->SetOddeleni_Cislo(1);
  model->SetDilec_Name(QStringLiteral("A"));
  selector->SetActualLS(model->GetActualLS());
  selector->SetActualOddeleni(model->GetActualOddeleni());
  selector->SetActualDilec(model->GetActualDilec());
  selector->SetActualOddeleni(nullptr);
  EXPECT_EQ(selector->GetActualDilec(), nullptr);
  EXPECT_NE(selector->GetActualLS(), nullptr);
}

// The index answers as the walk does, also where the walk's own rules cut
// groups off: a stand whose own shape (and so its box) covers only part of
// its groups, and a stand group put among stands, which ends the walk of
// its sub-compartment wherever its box holds the point.
TEST(ForestSelector, TheIndexFindsWhatTheWalkFinds) {
  auto model = TwoCompartments();
  Tgis_PorostniSkupina* cut = SquareGroup(*model, 3, QStringLiteral("A"), QStringLiteral("1"),
                                          QStringLiteral("1"), 600, 0, 100);
  SquareGroup(*model, 3, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("2"), 700, 0,
              100);
  cut->Get_Porost()->SetGeometry(Square(600, 0, 150));
  Tgis_PorostniSkupina* behind = SquareGroup(*model, 4, QStringLiteral("B"), QStringLiteral("1"),
                                             QStringLiteral("1"), 900, 0, 100);
  SquareGroup(*model, 4, QStringLiteral("C"), QStringLiteral("1"), QStringLiteral("1"), 900, 50,
              100);
  auto strayOwned = Create<Tgis_PorostniSkupina>();
  auto* stray = strayOwned.get();
  stray->SetGeometry(Square(950, 0, 20));
  behind->Get_Dilec()->Get_Oddeleni()->GetItems()->InsertElement(0, std::move(strayOwned));
  model->SetUpdateAll(true);

  auto walk = GroupSelector(model.get());
  auto indexed = GroupSelector(model.get());
  ASSERT_TRUE(indexed->BuildIndex());
  int found = 0;
  for (double y = -5; y <= 160; y += 5) {
    for (double x = -5; x <= 1010; x += 5) {
      walk->SetActualFrame(nullptr);
      indexed->SetActualFrame(nullptr);
      const QString expected = LabelAt(*walk, x + 0.5, y + 0.5);
      EXPECT_EQ(LabelAt(*indexed, x + 0.5, y + 0.5), expected) << x << " " << y;
      found += expected != QStringLiteral("-");
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_EQ(LabelAt(*walk, 710.5, 50.5), QStringLiteral("3A1 2"));  // inside the stand's box
  walk->SetActualFrame(nullptr);
  EXPECT_EQ(LabelAt(*walk, 760.5, 50.5), QStringLiteral("-"));  // outside it
  EXPECT_EQ(LabelAt(*walk, 910.5, 60.5), QStringLiteral("4B1 1"));
  walk->SetActualFrame(nullptr);
  EXPECT_EQ(LabelAt(*walk, 960.5, 10.5), QStringLiteral("-"));  // the stray stops the walk

  // A group destroyed since is never returned.
  indexed->SetActualFrame(nullptr);
  EXPECT_EQ(LabelAt(*indexed, 910.5, 20.5), QStringLiteral("4B1 1"));
  indexed->SetActualFrame(nullptr);
  DestroyElement(behind);
  EXPECT_EQ(LabelAt(*indexed, 910.5, 20.5), QStringLiteral("-"));

  // Reference frames with members are reported by the walk only; another
  // model leaves the index behind.
  indexed->SetReferenceFrameClassName(QStringLiteral("Tgis_Dilec"));
  EXPECT_FALSE(indexed->BuildIndex());
  indexed->SetReferenceFrameClassName(QStringLiteral("Tgis_PorostniSkupina"));
  EXPECT_TRUE(indexed->BuildIndex());
  auto other = TwoCompartments();
  indexed->SetForestModel(other.get());
  EXPECT_FALSE(indexed->HasIndex());
}

// The model as the application gets it: read from a file, readied for
// readers, then looked up from two threads at once (each with its own
// selector) while both also read derived properties. Every answer must be
// the one a single thread gives.
TEST(ForestModelThreads, ReadersShareAPreparedModel) {
  auto built = Create<Tgis_ForestModel>();
  std::mt19937 rng(7);
  for (int odd = 1; odd <= 6; ++odd) {
    for (int k = 0; k < 12; ++k) {
      const QString dil = QString(QChar(u'A' + k / 4));
      Tgis_PorostniSkupina* g =
          SquareGroup(*built, odd, dil, QString::number(k % 4 + 1), QString::number(k + 1),
                      odd * 1000.0 + k * 60.0, 0.0, 50.0 + (k % 3) * 5.0, 1 + odd / 4);
      if (k == 5) g->AreaGeometry()->AddHole(Square(odd * 1000.0 + k * 60.0 + 10, 10, 10));
      if (k == 7) g->AddGeometry(Square(odd * 1000.0 + k * 60.0, 200.0, 30.0));
    }
  }
  built->SetUpdateAll(true);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("threads.vlm"));
  ASSERT_TRUE(SaveModelFile(built.get(), path).ok);
  built.reset();
  ForestModelLoadResult loaded = LoadForestModel(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  Tgis_ForestModel& model = *loaded.model;

  std::vector<std::pair<double, double>> points;
  std::uniform_real_distribution<double> x(900.0, 7000.0);
  std::uniform_real_distribution<double> y(-20.0, 260.0);
  for (int i = 0; i < 3000; ++i) points.emplace_back(x(rng), y(rng));
  const auto answers = [&](size_t from) {
    QStringList out;
    auto selector = GroupSelector(&model);
    for (size_t i = from; i < points.size() + from; ++i) {
      const auto& [px, py] = points[i % points.size()];
      auto* group = dynamic_cast<Tgis_PorostniSkupina*>(selector->FindAt(px, py));
      if (group == nullptr) {
        out << QStringLiteral("-");
        continue;
      }
      out << StandGroupLabel(*group) + u' ' + QString::number(group->GetPlocha()) + u' ' +
                 group->GetPropertyStringByName(QStringLiteral("Taxator")) + u' ' +
                 group->GetPropertyStringByName(QStringLiteral("TaxPro")) + u' ' +
                 QString::number(group->Get_Porost()->GetPlocha());
    }
    return out;
  };
  const QStringList expected = answers(0);
  QStringList first;
  QStringList second;
  std::atomic<int> names{0};
  std::thread a([&] { first = answers(0); });
  std::thread b([&] {
    second = answers(0);
    // The compartment picker's walk, as the fill thread does it.
    for (TElement* ls : model.FirstLHC()->Members()) {
      for (TElement* odd : static_cast<Tgis_LS*>(ls)->Members()) {
        if (!odd->GetName().isEmpty()) ++names;
      }
    }
  });
  a.join();
  b.join();
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(names.load(), 6);
  EXPECT_GT(expected.count(QStringLiteral("-")), 0);
  EXPECT_LT(expected.count(QStringLiteral("-")), expected.size());
}

}  // namespace
}  // namespace velmo
