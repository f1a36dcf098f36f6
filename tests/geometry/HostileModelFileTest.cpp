// Model files built to hurt: ownership chains that no file child list
// shows, made through setters that adopt what they are given.

#include "geometry/Geometry.h"
#include "persistence/ModelFile.h"
#include "persistence/ModelFormat.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <utility>
#include <vector>

namespace velmo {
namespace {

using test::FileBuilder;

// Pairs of a holes entity and an area: each area's stored Holes refers to
// the holes entity just read, and each holes entity lists the area before
// it. The file's own nesting is two levels; what the areas own is a chain
// through every pair.
QByteArray HolesChain(int pairs, qint64* lastArea = nullptr) {
  FileBuilder f;
  f.classRecord(QStringLiteral("THolesEntity"), 0, {});
  f.classRecord(QStringLiteral("TAreaElement"), 1, {{QStringLiteral("Holes"), 7}});
  for (int k = 0; k < pairs; ++k) {
    f.element(0, 2 * k);
    if (k == 0) {
      f.noChildren();
    } else {
      f.children({2 * k - 1});
    }
    if (lastArea != nullptr) *lastArea = f.w.size();
    f.element(1, 2 * k + 1);
    f.integer(0, 2 * k);
    f.noChildren();
  }
  return f.finish();
}

TEST(HostileModelFile, AChainOfAdoptedHolesIsRefusedWithItsOffset) {
  ModelLoadResult result = LoadModelBytes(HolesChain(50000));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error,
            QStringLiteral("elements nest deeper than %1 levels").arg(kMaxNestingDepth));
  EXPECT_GT(result.errorOffset, 0);
}

TEST(HostileModelFile, AChainWithinTheLimitLoadsAndFrees) {
  ModelLoadResult result = LoadModelBytes(HolesChain(kMaxNestingDepth / 2 - 1));
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* area = dynamic_cast<TAreaElement*>(result.root.get());
  ASSERT_NE(area, nullptr);
  ASSERT_NE(area->Holes(), nullptr);
  EXPECT_EQ(area->Holes()->ElementsCount(), 1);
  result.reset();  // frees the whole chain
}

TEST(HostileModelFile, AnAreaThatAdoptsTheHolesHoldingItIsRefused) {
  // The holes entity, written in place as the area's Holes, lists the area
  // itself: neither could ever free the other.
  FileBuilder f;
  f.classRecord(QStringLiteral("TAreaElement"), 0, {{QStringLiteral("Holes"), 7}});
  f.classRecord(QStringLiteral("THolesEntity"), 1, {});
  f.element(0, 0);
  f.inPlace(0);
  f.element(1, 1);
  f.children({0});
  f.endInPlace();
  f.noChildren();
  ModelLoadResult result = LoadModelBytes(f.finish());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error, QStringLiteral("elements own each other through their properties"));
}

// Chains of every kind a file can build, close to and beyond the limits:
// the seeds of the large-input model-file fuzzer, kept equal to what this
// code generates (VELMO_UPDATE_FIXTURES=1 writes them).
TEST(HostileModelFile, SeedsOfTheChainFuzzerAreCurrent) {
  auto childChain = [](int length) {
    FileBuilder f;
    f.classRecord(QStringLiteral("TEntity"), 0, {});
    for (int i = 0; i < length; ++i) {
      f.element(0, i);
      if (i == 0) {
        f.noChildren();
      } else {
        f.children({i - 1});
      }
    }
    return f.finish();
  };
  // Each area's Holes written in place: the next area, then the holes
  // entity listing it.
  auto inlineChain = [](int depth) {
    FileBuilder f;
    f.classRecord(QStringLiteral("TAreaElement"), 0, {{QStringLiteral("Holes"), 7}});
    f.classRecord(QStringLiteral("THolesEntity"), 1, {});
    int next = 0;
    std::function<int(int)> area = [&](int level) {
      const int number = next++;
      f.element(0, number);
      f.inPlace(0);
      const int inner = level + 1 < depth ? area(level + 1) : -1;
      f.element(1, next++);
      if (inner < 0) {
        f.noChildren();
      } else {
        f.children({inner});
      }
      f.endInPlace();
      f.noChildren();
      return number;
    };
    area(0);
    return f.finish();
  };
  const std::vector<std::pair<QString, QByteArray>> seeds = {
      {QStringLiteral("holes-chain-within-limit.vlm"), HolesChain(kMaxNestingDepth / 2 - 1)},
      {QStringLiteral("holes-chain-beyond-limit.vlm"), HolesChain(25000)},
      {QStringLiteral("child-chain-at-limit.vlm"), childChain(kMaxNestingDepth)},
      {QStringLiteral("inline-holes-chain.vlm"), inlineChain(kMaxInlineDepth / 2)},
  };
  const QString dir = QStringLiteral("tests/fuzz/seeds/modelchains/");
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_LE(bytes.size(), 1 << 20);
    if (qEnvironmentVariableIsSet("VELMO_UPDATE_FIXTURES")) {
      QFile out(dir + name);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(bytes);
    }
    EXPECT_EQ(test::readFile(dir + name), bytes) << "run with VELMO_UPDATE_FIXTURES=1";
  }
}

}  // namespace
}  // namespace velmo
