#pragma once
// The loopback map server of the tests (tests/peers/mapproxy/run.sh),
// started once per test program on first use and stopped, by its own
// process id, when the tests end. Tests that need it skip with the reason
// when MapProxy is not installed.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velmo::test {

class MapPeer final : public ::testing::Environment {
 public:
  // The base address ("http://127.0.0.1:PORT/service"), or empty with the
  // reason in *why.
  static QString Url(QString* why) {
    MapPeer& peer = Instance();
    if (!peer.started_) peer.Start();
    if (why != nullptr) *why = peer.why_;
    return peer.url_;
  }

  void TearDown() override {
    if (process_ && process_->state() != QProcess::NotRunning) {
      process_->terminate();  // SIGTERM to the server's own process id
      if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(2000);
      }
    }
    process_.reset();
  }

  static MapPeer& Instance() {
    static MapPeer* peer = [] {
      auto* p = new MapPeer;  // owned by GoogleTest once registered
      ::testing::AddGlobalTestEnvironment(p);
      return p;
    }();
    return *peer;
  }

 private:
  void Start() {
    started_ = true;
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import mapproxy, PIL, numpy")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
      why_ = QStringLiteral(
          "MapProxy is not installed (packages mapproxy, python3-pil, python3-numpy; "
          "scripts/setup installs them)");
      return;
    }
    if (!dir_.isValid()) {
      why_ = QStringLiteral("no temporary directory");
      return;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")));
    process_->start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("tests/peers/mapproxy/run.sh"),
                     dir_.filePath(QStringLiteral("peer")), QStringLiteral("900")});
    QByteArray line;
    while (!line.contains('\n') && process_->waitForReadyRead(60000)) {
      line += process_->readAllStandardOutput();
    }
    if (!line.startsWith("READY ")) {
      why_ = QStringLiteral("the map server did not start: ") + QString::fromUtf8(line);
      ADD_FAILURE() << why_.toStdString();
      return;
    }
    url_ = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(line.mid(6).trimmed()) +
           QStringLiteral("/service");
  }

  bool started_ = false;
  QString url_;
  QString why_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
};

// Skips the test when the peer is not installed.
#define VELMO_NEED_MAP_PEER(url)                           \
  QString url;                                             \
  do {                                                     \
    QString why_;                                          \
    url = ::velmo::test::MapPeer::Url(&why_);              \
    if (url.isEmpty()) GTEST_SKIP() << why_.toStdString(); \
  } while (false)

}  // namespace velmo::test
