// velmo-field: the field application. Without a display (QT_QPA_PLATFORM
// offscreen) it draws with the software renderer; --screenshot renders the
// window once and exits.

#include "FieldApplication.h"

#include <velmo/Version.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("velmo-field"));
  QGuiApplication::setOrganizationName(QStringLiteral("Velmo"));
  // The software renderer is chosen only on the offscreen platform, and only when QT_QUICK_BACKEND
  // does not already name a backend. This must happen before any window is created.
  if (QGuiApplication::platformName() == u"offscreen" &&
      qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }

  velmo::FieldOptions options;
  QString error;
  // The program name is dropped before parsing. Help and version exit with 0, and a usage error
  // exits with 2 after printing the error and the usage text.
  switch (velmo::ParseFieldOptions(QGuiApplication::arguments().mid(1), options, &error)) {
    case velmo::ParseResult::Help:
      std::fputs(velmo::kFieldUsage, stdout);
      return 0;
    case velmo::ParseResult::Version:
      std::printf("velmo-field %s\n", velmo::kVersion);
      return 0;
    case velmo::ParseResult::Error:
      std::fprintf(stderr, "velmo-field: %s\n%s", error.toUtf8().constData(), velmo::kFieldUsage);
      return 2;
    case velmo::ParseResult::Run:
      break;
  }

  velmo::FieldApplication field(options);
  // A start failure exits with 1 and does not enter the event loop.
  if (!field.Start(&error)) {
    std::fprintf(stderr, "velmo-field: %s\n", error.toUtf8().constData());
    return 1;
  }
  // In screenshot mode the callback ends the event loop with 0 or 1. Otherwise exec runs until the
  // application quits.
  if (!options.screenshot.isEmpty()) {
    field.ScreenshotWhenSettled(options.screenshot, [](bool ok, const QString& message) {
      if (ok) {
        std::printf("%s\n", message.toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::exit(0);
      } else {
        std::fprintf(stderr, "velmo-field: %s\n", message.toUtf8().constData());
        QCoreApplication::exit(1);
      }
    });
  }
  return QGuiApplication::exec();
}
