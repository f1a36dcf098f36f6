#pragma once
// Single HTTP GET requests into memory, for map servers. Every request has a
// time-out and a bound on the body, and the caller may stop it: while the
// request waits for the network, the caller's check runs every few
// milliseconds (it may let the user interface run its events and ask for a
// break). Certificates are verified unless the request says otherwise.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct HttpRequest {
  QByteArray url;
  // The whole transfer, connection included.
  int timeoutMs = 20000;
  int connectTimeoutMs = 8000;
  // A larger body ends the transfer as TooLarge.
  int64_t maxBodyBytes = int64_t{32} * 1024 * 1024;
  bool verifyCertificates = true;
  // Called while the request waits, at least every waitSliceMs; answering
  // true aborts the request.
  std::function<bool()> whileWaiting;
  int waitSliceMs = 10;
};

struct HttpResponse {
  enum class Outcome { Done, Failed, TimedOut, Aborted, TooLarge };
  Outcome outcome = Outcome::Failed;
  // The status code when an answer came (Done), else 0.
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  // What went wrong, for diagnostics (English).
  QString error;
  bool done() const { return outcome == Outcome::Done; }
  bool success() const { return done() && status >= 200 && status <= 209; }
};

class HttpClient {
 public:
  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  virtual ~HttpClient() = default;
  // Synchronous; any thread.
  virtual HttpResponse get(const HttpRequest& request) = 0;
};

// libcurl: HTTP and HTTPS only (redirects too, at most five), no proxy
// unless the environment names one.
class CurlHttpClient final : public HttpClient {
 public:
  HttpResponse get(const HttpRequest& request) override;
};

// The installed client (a CurlHttpClient unless a test or the shell set
// another).
std::shared_ptr<HttpClient> httpClient();
void setHttpClient(std::shared_ptr<HttpClient> client);

// The text of an outcome, for diagnostics.
QString describe(const HttpResponse& response);

}  // namespace platform
