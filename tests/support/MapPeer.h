#pragma once
// The loopback map server of the tests (tests/peers/mapproxy/run.sh),
// started once per test program on first use and stopped, by its own
// process id, when the tests end. Tests that need it skip with the reason
// when MapProxy is not installed.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace velmo::test {

class MapPeer final : public ::testing::Environment {
 public:
  // The peer takes EPSG:102067 as EPSG:5514, or (Plain) refuses it as a
  // server without that alias does.
  enum class Variant { Alias, Plain };

  // The base address ("http://127.0.0.1:PORT/service"), or empty with the
  // reason in *why.
  static QString Url(QString* why, Variant variant = Variant::Alias) {
    MapPeer& peer = Instance(variant);
    if (!peer.started_) peer.Start();
    if (why != nullptr) *why = peer.why_;
    return peer.url_;
  }

  // The queries the peer was asked, one a line, in the order they came.
  static QStringList Requests(Variant variant = Variant::Alias) {
    MapPeer& peer = Instance(variant);
    QFile log(peer.LogPath());
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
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

  static MapPeer& Instance(Variant variant = Variant::Alias) {
    const auto make = [](Variant v) {
      auto* p = new MapPeer;  // owned by GoogleTest once registered
      p->variant_ = v;
      ::testing::AddGlobalTestEnvironment(p);
      return p;
    };
    if (variant == Variant::Plain) {
      static MapPeer* plain = make(Variant::Plain);
      return *plain;
    }
    static MapPeer* peer = make(Variant::Alias);
    return *peer;
  }

 private:
  QString LogPath() const { return dir_.filePath(QStringLiteral("requests.log")); }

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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMO_PEER_LOG"), LogPath());
    if (variant_ == Variant::Plain) env.insert(QStringLiteral("VELMO_PEER_NO_ALIAS"), "1");
    process_->setProcessEnvironment(env);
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

  Variant variant_ = Variant::Alias;
  bool started_ = false;
  QString url_;
  QString why_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
};

// Skips the test when the peer is not installed.
#define VELMO_NEED_PLAIN_MAP_PEER(url)                                                \
  QString url;                                                                        \
  do {                                                                                \
    QString why_;                                                                     \
    url = ::velmo::test::MapPeer::Url(&why_, ::velmo::test::MapPeer::Variant::Plain); \
    if (url.isEmpty()) GTEST_SKIP() << why_.toStdString();                            \
  } while (false)

#define VELMO_NEED_MAP_PEER(url)                           \
  QString url;                                             \
  do {                                                     \
    QString why_;                                          \
    url = ::velmo::test::MapPeer::Url(&why_);              \
    if (url.isEmpty()) GTEST_SKIP() << why_.toStdString(); \
  } while (false)

}  // namespace velmo::test
