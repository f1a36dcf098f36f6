#include "framework/Locale.h"
#include "framework/Registration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // The tests are written for a locale whose decimal separator is ".".
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterFrameworkClasses();
  return RUN_ALL_TESTS();
}
