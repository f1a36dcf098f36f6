#pragma once
// A small HTTP/1.0 server on a free loopback port, on its own thread, for
// tests and benchmarks that need a server misbehaving in a known way: error
// statuses, bodies that are not what they claim, answers that come slowly
// or never end. One connection at a time; every answer closes it.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmo::test {

struct HttpAnswer {
  int status = 200;
  QByteArray contentType = "image/png";
  QByteArray body;
  // Before the answer starts.
  int delayMs = 0;
  // The body one byte at a time, this far apart (0: at once).
  int dripMs = 0;
  // After the body, more bytes without end (until the client goes).
  bool endless = false;
  // Announce a longer body than is sent, then close.
  bool truncated = false;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpAnswer(const QByteArray& target)>;

  explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  QByteArray Url(const char* path = "/service") const {
    return "http://127.0.0.1:" + QByteArray::number(port_) + path;
  }
  // The request targets seen so far.
  std::vector<QByteArray> Targets() const {
    const std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  bool Wait(int fd, short events, int ms) const {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & events) != 0;
  }
  bool Send(int fd, const char* data, size_t size) const {
    while (size > 0) {
      if (stop_) return false;
      if (!Wait(fd, POLLOUT, 50)) continue;
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  void Sleep(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void Run() {
    while (!stop_) {
      if (!Wait(listener_, POLLIN, 50)) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      Serve(fd);
      ::close(fd);
    }
  }

  void Serve(int fd) {
    QByteArray request;
    while (!request.contains("\r\n\r\n") && request.size() < 65536 && !stop_) {
      if (!Wait(fd, POLLIN, 50)) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, n);
    }
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray target = line.size() > 1 ? line[1] : QByteArray();
    {
      const std::lock_guard lock(mutex_);
      targets_.push_back(target);
    }
    const HttpAnswer a = handler_(target);
    Sleep(a.delayMs);
    QByteArray head = "HTTP/1.0 " + QByteArray::number(a.status) +
                      " X\r\nContent-Type: " + a.contentType + "\r\nConnection: close\r\n";
    if (!a.endless && a.dripMs == 0) {
      head += "Content-Length: " + QByteArray::number(a.body.size() + (a.truncated ? 100000 : 0)) +
              "\r\n";
    }
    head += "\r\n";
    if (!Send(fd, head.constData(), static_cast<size_t>(head.size()))) return;
    if (a.dripMs > 0) {
      for (qsizetype i = 0; i < a.body.size() || a.endless; ++i) {
        const char c = i < a.body.size() ? a.body[i] : 'x';
        if (!Send(fd, &c, 1)) return;
        Sleep(a.dripMs);
        if (stop_) return;
      }
      return;
    }
    if (!Send(fd, a.body.constData(), static_cast<size_t>(a.body.size()))) return;
    if (a.endless) {
      const std::string chunk(65536, 'x');
      while (!stop_ && Send(fd, chunk.data(), chunk.size())) {
      }
    }
  }

  Handler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<QByteArray> targets_;
  std::thread thread_;
};

}  // namespace velmo::test
