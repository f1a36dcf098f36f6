/*
 * Each test gets a fresh temporary root holding public, home and documents directories, and every
 * main window the fixture starts is pointed at those directories rather than at the real ones.
 * Tests call Start (or Restart) to build the window, then lay out files under the root with the
 * path helpers and WriteFile. WaitFor runs the Qt event loop so that work finishing through queued
 * events or timers can complete before the test checks it. The window is destroyed in TearDown,
 * before the root directory is removed.
 */
#pragma once
// A main window over its own data directories, and the files its tests put
// there.

#include "app/MainForm.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace velmo::test {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QTemporaryDir can fail to create its directory; asserting here stops the test before any
    // path is built on an invalid root.
    ASSERT_TRUE(root_.isValid());
    dirs_.publicDir = root_.filePath(QStringLiteral("public"));
    dirs_.homeDir = root_.filePath(QStringLiteral("home"));
    dirs_.documentsDir = root_.filePath(QStringLiteral("documents"));
    for (const QString& d : {dirs_.publicDir, dirs_.homeDir, dirs_.documentsDir}) {
      ASSERT_TRUE(QDir().mkpath(d));
    }
  }
  void TearDown() override { form_.reset(); }

  // A main window that has run its constructor (and FormCreate unless told
  // otherwise).
  TMainForm& Start(bool create = true, TMainFormOptions options = {}) {
    // The fixture's directories overwrite any the caller set, so no window can reach outside the
    // temporary root.
    options.directories = dirs_;
    form_ = std::make_unique<TMainForm>(std::move(options));
    if (create) form_->FormCreate();
    return *form_;
  }
  TMainForm& form() { return *form_; }
  void Restart() {
    // The old window is destroyed before the new one is built, so two windows never share the
    // directories; the new one gets default options and runs FormCreate.
    form_.reset();
    Start();
  }

  QString publicPath(const QString& name) const { return QDir(dirs_.publicDir).filePath(name); }
  QString homePath(const QString& name) const { return QDir(dirs_.homeDir).filePath(name); }
  QString rootPath(const QString& name) const { return root_.filePath(name); }
  QString systemPath(const QString& name) const {
    return QDir(dirs_.publicDir).filePath(QStringLiteral("map/system/") + name);
  }

  // A project file (its content is read only when a project opens).
  QString MakeProject(const QString& relative) {
    const QString path = rootPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A minimal XML body is enough because the file is read only when a project opens.
    WriteFile(path, "<?xml version=\"1.0\"?>\n<Project/>\n");
    return path;
  }

  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An ASSERT inside this helper records the failure and returns from WriteFile only; the
    // calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  static QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }

  // Runs the event loop until the condition holds or the time is up.
  static bool WaitFor(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The condition is polled every 10 ms from inside the loop, so it sees state changed by the
    // events the loop delivers.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (condition()) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(10);
    deadline.start(limit);
    // Checking first avoids entering the loop when the condition already holds; the final check is
    // the result, so a condition that turns true just as the deadline fires still counts.
    if (!condition()) loop.exec();
    return condition();
  }

  QTemporaryDir root_;
  platform::Directories dirs_;
  CapturedMessages messages_;
  std::unique_ptr<TMainForm> form_;
};

}  // namespace velmo::test
