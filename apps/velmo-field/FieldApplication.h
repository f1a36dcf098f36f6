#pragma once
// The field application's program around its controllers: options, the
// platform services, the QML screens and the screenshot mode. The window
// test starts the application through this class as the program does.

#include "app/MainForm.h"
#include "app/MessageQueue.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace velmo {

struct FieldOptions {
  platform::Directories directories;
  QSize size{1280, 800};
  // Render the window once everything pending is drawn, write it as PNG,
  // print its path and quit.
  QString screenshot;
  // Project files registered in the list before the window opens.
  QStringList addProjects;
  // A project opened as if chosen from the list once the list is offered.
  QString openProject;
};

enum class ParseResult { Run, Help, Version, Error };

// Reads the program's options after the program name. Directories start
// from the platform's and the environment's and are overridden by
// --public-dir, --home-dir and --documents-dir.
ParseResult ParseFieldOptions(const QStringList& arguments, FieldOptions& options, QString* error);
extern const char* const kFieldUsage;

class FieldApplication : public QObject {
  Q_OBJECT

 public:
  explicit FieldApplication(FieldOptions options, QObject* parent = nullptr);
  ~FieldApplication() override;

  // Creates the main window and its screens and shows them. False, with the
  // reason, when the screens could not be loaded.
  bool Start(QString* error);

  TMainForm* Form() const { return form_.get(); }
  QQuickWindow* Window() const { return window_; }
  QQmlApplicationEngine* Engine() const { return engine_.get(); }
  // Warnings the QML engine reported while loading and running the screens.
  const QStringList& QmlWarnings() const { return qmlWarnings_; }

  // Once start-up has finished and nothing is busy, renders the window and
  // writes it to file as PNG; done(ok, message) follows.
  void ScreenshotWhenSettled(const QString& file,
                             std::function<void(bool ok, const QString& message)> done);

 private:
  void ConnectApplicationEvents();

  FieldOptions options_;
  std::shared_ptr<TMessageQueue> messages_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
  QStringList qmlWarnings_;
};

}  // namespace velmo
