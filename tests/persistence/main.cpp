#include "framework/Locale.h"
#include "persistence/Registration.h"

#include "TestClasses.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // The tests are written for a locale whose decimal separator is ".".
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterPersistenceClasses();
  velmo::test::RegisterPersistenceTestClasses();
  return RUN_ALL_TESTS();
}
