/*
 * Starts Qt and the test framework, fixes the decimal separator to a point and registers model
 * classes.
 */
#include "framework/Locale.h"
#include "models/Registration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterModelClasses();
  return RUN_ALL_TESTS();
}
