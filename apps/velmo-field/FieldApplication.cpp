/*
 * Reads the command line into FieldOptions and runs the field application around its main
 * controller, TMainForm. Start builds the form, registers any projects from the command line,
 * loads the QML screens with the form and the message queue exposed as singletons, and forwards
 * application-state and on-screen-keyboard changes to the form. When a project is to be opened, it
 * is handed to the form once start-up completes. ScreenshotWhenSettled polls the form until
 * nothing is pending, then saves the next swapped frame as a PNG. It dereferences form_ and
 * window_, so it needs a successful Start first.
 */
#include "FieldApplication.h"

#include "MapItem.h"

#include "app/MainTool.h"
#include "platform/QtMessageBus.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace velmo {

const char* const kFieldUsage =
    "usage: velmo-field [options]\n"
    "\n"
    "The field application: the list of known projects, then the project's map.\n"
    "\n"
    "options:\n"
    "  --public-dir DIR      device settings, system models (map/system) and the\n"
    "                        projects' working directories (map/project)\n"
    "  --home-dir DIR        the list of known projects (LHCS.vlm)\n"
    "  --documents-dir DIR   the volume tables, and where the file browser starts\n"
    "                        (each also from VELMO_PUBLIC_DIR, VELMO_HOME_DIR,\n"
    "                        VELMO_DOCUMENTS_DIR; otherwise the platform's places)\n"
    "  --add-project FILE    register a project file (.vpx) in the list before the\n"
    "                        window opens; may be given more than once\n"
    "  --open-project FILE   open this project file (.vpx) once the list of\n"
    "                        projects is offered, as if it had been chosen there\n"
    "  --size WxH            window size in pixels (default 1280x800)\n"
    "  --screenshot FILE     render the window once everything pending has been\n"
    "                        drawn, write FILE as PNG, print its path and exit\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 the screens or a file could not be read or written,\n"
    "2 usage error.\n";

ParseResult ParseFieldOptions(const QStringList& arguments, FieldOptions& options, QString* error) {
  // Directories start from the environment's and the platform's places. Each directory option
  // overwrites its field, so when an option is repeated the last one wins.
  options.directories = platform::environmentDirectories();
  // Stores the message only when a caller asked for it, and returns Error so each branch can end
  // with a single return fail(...).
  const auto fail = [error](const QString& text) {
    if (error != nullptr) *error = text;
    return ParseResult::Error;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Help and version win as soon as they are met, and the arguments after them are not read, so
    // "--bogus --help" still reports the unknown option first.
    if (a == u"--help" || a == u"-h") return ParseResult::Help;
    if (a == u"--version") return ParseResult::Version;
    // Options with a value: "--name VALUE" or "--name=VALUE".
    QString name = a;
    QString value;
    const qsizetype eq = a.indexOf(u'=');
    // Only "--" options are split at '=' and only when '=' is not the first character:
    // "--size=800x600" gives name "--size" and value "800x600", while "-s=1" stays whole and ends
    // as an unknown option.
    const bool inlineValue = a.startsWith(QStringLiteral("--")) && eq > 0;
    if (inlineValue) {
      name = a.left(eq);
      value = a.mid(eq + 1);
    }
    // For the inline form, the text after '=' is the value. Otherwise the next argument is
    // consumed by advancing i, so it is not parsed again as an option. An empty value or a missing
    // next argument is rejected, e.g. "--home-dir=" or a trailing "--home-dir".
    const auto takeValue = [&]() -> bool {
      if (inlineValue) return !value.isEmpty();
      if (i + 1 >= arguments.size()) return false;
      value = arguments[++i];
      return !value.isEmpty();
    };
    // Points at the field that one of the three directory options fills, so they share one path
    // that takes the value and makes it absolute.
    QString* directory = nullptr;
    if (name == u"--public-dir") directory = &options.directories.publicDir;
    if (name == u"--home-dir") directory = &options.directories.homeDir;
    if (name == u"--documents-dir") directory = &options.directories.documentsDir;
    if (directory != nullptr) {
      if (!takeValue()) return fail(name + QStringLiteral(" needs a directory"));
      *directory = QDir(value).absolutePath();
    } else if (name == u"--add-project") {
      if (!takeValue()) return fail(name + QStringLiteral(" needs a project file"));
      // Appended, so repeated --add-project options accumulate in order. Relative paths are
      // resolved against the current directory.
      options.addProjects << QFileInfo(value).absoluteFilePath();
    } else if (name == u"--open-project") {
      if (!takeValue()) return fail(name + QStringLiteral(" needs a project file"));
      // A later --open-project replaces an earlier one; the same holds for --screenshot.
      options.openProject = QFileInfo(value).absoluteFilePath();
    } else if (name == u"--screenshot") {
      if (!takeValue()) return fail(name + QStringLiteral(" needs a file name"));
      options.screenshot = QFileInfo(value).absoluteFilePath();
    } else if (name == u"--size") {
      if (!takeValue()) return fail(name + QStringLiteral(" needs WxH"));
      // "1280x800" splits into two parts, giving w=1280 and h=800. "800" has one part, so h stays
      // 0 with okH false. "1280x800x2" has three parts and fails the same way.
      const QStringList parts = value.split(u'x');
      bool okW = false;
      bool okH = false;
      const int w = parts.value(0).toInt(&okW);
      const int h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
      // The accepted range is 320x240 up to 8192x8192 inclusive. A size such as 300x800 is
      // rejected even though both numbers parse.
      if (!okW || !okH || w < 320 || h < 240 || w > 8192 || h > 8192) {
        return fail(QStringLiteral("--size: expected WxH between 320x240 and 8192x8192, got '%1'")
                        .arg(value));
      }
      options.size = QSize(w, h);
    } else {
      // This also catches positional arguments. The whole argument, including any "=value", is
      // quoted in the message.
      return fail(QStringLiteral("unknown option '%1'").arg(a));
    }
  }
  return ParseResult::Run;
}

FieldApplication::FieldApplication(FieldOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

// The order matters: the engine, and with it the window that window_ points at, goes before the
// form, and the queue installed by Start is unregistered last.
FieldApplication::~FieldApplication() {
  // The screens go first: they refer to the controllers.
  engine_.reset();
  form_.reset();
  platform::setUserMessages(nullptr);
}

// Class registration and the Qt services come first, then the message queue is installed globally,
// before the main form is built.
bool FieldApplication::Start(QString* error) {
  RegisterAppClasses();
  platform::installQtServices();
  messages_ = std::make_shared<TMessageQueue>();
  platform::setUserMessages(messages_);

  // The main window: its constructor opens the device settings, FormCreate
  // sets up everything else.
  TMainFormOptions formOptions;
  formOptions.directories = options_.directories;
  formOptions.mapSize = options_.size;
  form_ = std::make_unique<TMainForm>(std::move(formOptions));
  form_->FormCreate();
  // The first project that cannot be registered ends Start with the form's reason. The screens are
  // then never loaded, and projects registered before it stay in the list.
  for (const QString& project : options_.addProjects) {
    QString why;
    if (!form_->RegisterProject(project, &why)) {
      if (error != nullptr) *error = why;
      return false;
    }
  }

  // The screens.
  QQuickStyle::setStyle(QStringLiteral("Material"));
  engine_ = std::make_unique<QQmlApplicationEngine>();
  // Warnings are collected for the engine's whole life, not just during load. The load failure
  // below reports everything gathered so far.
  connect(engine_.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
    for (const QQmlError& w : warnings) qmlWarnings_ << w.toString();
  });
  // The singletons are registered before load so Main.qml can reach App and Messages.
  // FieldApplication keeps ownership of both, which is why the destructor resets the engine before
  // the form.
  qmlRegisterSingletonInstance("Velmo", 1, 0, "App", form_.get());
  qmlRegisterSingletonInstance("Velmo", 1, 0, "Messages", messages_.get());
  qmlRegisterType<MapItem>("Velmo", 1, 0, "MapView");
  // Set before load so the root window takes the size from --size, or 1280x800 by default.
  engine_->setInitialProperties({{QStringLiteral("width"), options_.size.width()},
                                 {QStringLiteral("height"), options_.size.height()}});
  engine_->load(QUrl(QStringLiteral("qrc:/velmo/Main.qml")));
  const QList<QObject*> roots = engine_->rootObjects();
  // The window is the first root object, and only if it is a QQuickWindow. Anything else counts as
  // a failed load. The engine owns it; window_ only borrows it.
  window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.front());
  if (window_ == nullptr) {
    if (error != nullptr) {
      *error = QStringLiteral("the screens could not be loaded:\n") +
               qmlWarnings_.join(QStringLiteral("\n"));
    }
    return false;
  }
  ConnectApplicationEvents();
  if (!options_.openProject.isEmpty()) {
    // Chosen as soon as the list is offered, after the start timer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    TMainForm* form = form_.get();
    const QString project = options_.openProject;
    *connection = connect(form, &TMainForm::changed, this, [form, project, connection] {
      if (!form->StartupComplete()) return;
      disconnect(*connection);
      QTimer::singleShot(0, form, [form, project] { form->OnSelectFile(project); });
    });
  }
  // The window is shown before FormShow and FormActivate, the same order as a form that appears
  // and then gets focus.
  window_->show();
  form_->FormShow();
  form_->FormActivate();
  return true;
}

void FieldApplication::ConnectApplicationEvents() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a QGuiApplication no application or keyboard events reach the form. Each connection
  // uses the form as its context, so it is dropped when the form is destroyed.
  if (app == nullptr) return;
  TMainForm* form = form_.get();
  connect(app, &QGuiApplication::applicationStateChanged, form, [form](Qt::ApplicationState s) {
    switch (s) {
      case Qt::ApplicationActive:
        form->HandleAppEvent(TMainForm::AppEvent::BecameActive);
        break;
      case Qt::ApplicationInactive:
        form->HandleAppEvent(TMainForm::AppEvent::WillBecomeInactive);
        break;
      // Hidden and Suspended both map to EnteredBackground. The form gets no separate event for
      // suspension.
      case Qt::ApplicationHidden:
      case Qt::ApplicationSuspended:
        form->HandleAppEvent(TMainForm::AppEvent::EnteredBackground);
        break;
    }
  });
  connect(app, &QCoreApplication::aboutToQuit, form,
          [form] { form->HandleAppEvent(TMainForm::AppEvent::WillTerminate); });
  // The input method may be absent. The keyboard notifications are then never sent.
  if (QInputMethod* input = QGuiApplication::inputMethod()) {
    connect(input, &QInputMethod::visibleChanged, form, [form, input] {
      if (input->isVisible()) {
        form->KeyboardShown();
      } else {
        form->KeyboardHidden();
      }
    });
  }
}

void FieldApplication::ScreenshotWhenSettled(
    const QString& file, std::function<void(bool ok, const QString& message)> done) {
  // Both timers are children of this object, and finish stops them and schedules their deletion.
  // The poll runs every 50 ms; the deadline fires once after 60 s.
  auto* poll = new QTimer(this);
  auto* deadline = new QTimer(this);
  deadline->setSingleShot(true);
  auto finish = [poll, deadline, done = std::move(done)](bool ok, const QString& message) {
    poll->stop();
    deadline->stop();
    poll->deleteLater();
    deadline->deleteLater();
    done(ok, message);
  };
  connect(deadline, &QTimer::timeout, this,
          [finish] { finish(false, QStringLiteral("the window did not settle within 60 s")); });
  connect(poll, &QTimer::timeout, this, [this, poll, file, finish] {
    // With a project to open: until its map is drawn and its forest model
    // has arrived.
    const bool opening = !options_.openProject.isEmpty() &&
                         (!form_->ProjectOpen() || form_->ForestLoading() || form_->Reviewing());
    // Polling continues while there is no window, start-up is unfinished, the form is busy or a
    // progress display is visible.
    if (window_ == nullptr || !form_->StartupComplete() || form_->Busy() ||
        form_->ProgressVisible() || opening) {
      return;
    }
    poll->stop();
    // One more frame, so the last changes are on the picture.
    auto frame = std::make_shared<QMetaObject::Connection>();
    *frame = connect(window_, &QQuickWindow::frameSwapped, this, [this, frame, file, finish] {
      disconnect(*frame);
      const QImage image = window_->grabWindow();
      if (image.isNull()) {
        finish(false, QStringLiteral("the window could not be rendered"));
        return;
      }
      // Missing parent directories are created first. The image is written as PNG whatever the
      // file's extension.
      QDir().mkpath(QFileInfo(file).absolutePath());
      if (!image.save(file, "PNG")) {
        finish(false, QStringLiteral("%1: cannot be written").arg(file));
        return;
      }
      // On success the message is the absolute file path, which main prints before exiting with 0.
      finish(true, file);
    });
    window_->update();
  });
  poll->start(50);
  deadline->start(60000);
}

}  // namespace velmo
