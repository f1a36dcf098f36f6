#pragma once
// The loopback map server of the tests (tests/peers/mapproxy/run.sh),
// started once per test program on first use and stopped, by its own
// process id, when the tests end. Tests that need it skip with the reason
// when MapProxy is not installed.

#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <QFile>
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

  void TearDown() override { process_.reset(); }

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
    ChildProcess probe;
    if (!probe.Start("/usr/bin/python3", {"-c", "import mapproxy, PIL, numpy"}) ||
        probe.Wait(std::chrono::seconds(30)).value_or(-1) != 0) {
      why_ = QStringLiteral(
          "MapProxy is not installed (packages mapproxy, python3-pil, python3-numpy; "
          "scripts/setup installs them)");
      return;
    }
    if (!dir_.isValid()) {
      why_ = QStringLiteral("no temporary directory");
      return;
    }
    process_ = std::make_unique<ChildProcess>();
    std::vector<std::string> env{"VELMO_PEER_LOG=" + LogPath().toStdString()};
    if (variant_ == Variant::Plain) env.emplace_back("VELMO_PEER_NO_ALIAS=1");
    std::optional<std::string> line;
    if (process_->Start("/bin/bash",
                        {"tests/peers/mapproxy/run.sh",
                         dir_.filePath(QStringLiteral("peer")).toStdString(), "900"},
                        env, dir_.filePath(QStringLiteral("server.log")).toStdString())) {
      line = process_->ReadLine(std::chrono::seconds(60));
    }
    if (!line || line->rfind("READY ", 0) != 0) {
      why_ = QStringLiteral("the map server did not start: ") +
             QString::fromStdString(line.value_or(std::string()));
      ADD_FAILURE() << why_.toStdString();
      return;
    }
    url_ = QStringLiteral("http://127.0.0.1:") + QString::fromStdString(line->substr(6)).trimmed() +
           QStringLiteral("/service");
  }

  Variant variant_ = Variant::Alias;
  bool started_ = false;
  QString url_;
  QString why_;
  QTemporaryDir dir_;
  std::unique_ptr<ChildProcess> process_;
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
