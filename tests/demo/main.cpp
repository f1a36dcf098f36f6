#include "framework/Locale.h"
#include "models/Registration.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  // The map labels need fonts, which need a GUI application.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterModelClasses();
  return RUN_ALL_TESTS();
}
