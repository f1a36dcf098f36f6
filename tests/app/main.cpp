/*
 * Runs the app tests under a QGuiApplication, with "." as the decimal separator and the app
 * classes registered.
 */
#include "app/MainTool.h"
#include "framework/Locale.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterAppClasses();
  return RUN_ALL_TESTS();
}
