// Model files built to hurt: ownership chains that no file child list
// shows, made through setters that adopt what they are given.

#include "geometry/Geometry.h"
#include "persistence/ModelFile.h"
#include "persistence/ModelFormat.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmo
