/*
 * Runs all tests in a Qt core application, with a point as decimal separator.
 */
#include "framework/Locale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  velmo::setDecimalSeparator(QChar(u'.'));
  return RUN_ALL_TESTS();
}
