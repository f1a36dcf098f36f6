/*
 * Checks that text comparison ignores case, that upper-casing handles accented letters, and that
 * decimalSeparator returns whatever setDecimalSeparator last set.
 */
#include "framework/Locale.h"

#include <gtest/gtest.h>

namespace velmo {

TEST(Locale, CaseInsensitiveCompareAndUpper) {
  EXPECT_EQ(localeCompareText(QStringLiteral("tentity"), QStringLiteral("TEntity")), 0);
  EXPECT_LT(localeCompareText(QStringLiteral("a"), QStringLiteral("B")), 0);
  EXPECT_GT(localeCompareText(QStringLiteral("c"), QStringLiteral("B")), 0);
  EXPECT_EQ(localeUpper(QStringLiteral("žluťoučký")), QStringLiteral("ŽLUŤOUČKÝ"));
}

TEST(Locale, SeparatorCanBeOverridden) {
  const QChar old = decimalSeparator();
  setDecimalSeparator(QChar(u','));
  EXPECT_EQ(decimalSeparator(), QChar(u','));
  setDecimalSeparator(old);
  EXPECT_EQ(decimalSeparator(), old);
}

}  // namespace velmo
