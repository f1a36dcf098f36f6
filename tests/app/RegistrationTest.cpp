/*
 * Compares the class listing for Tarsa_Main with the stored golden file, after checking that its
 * stored getters create nothing.
 */
#include "app/MainTool.h"

#include "GoldenListing.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(ClassRegistry, GoldenListingOfApplicationClasses) {
  test::ExpectStoredGettersCreateNothing({QStringLiteral("Tarsa_Main")});
  test::ExpectGoldenListing(QStringLiteral(VELMO_TEST_DATA "/app/classes.txt"),
                            test::ClassListing({QStringLiteral("Tarsa_Main")}));
}

}  // namespace
}  // namespace velmo
