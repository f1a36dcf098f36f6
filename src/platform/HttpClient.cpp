/*
 * Makes blocking HTTP GETs with libcurl. The transfer runs on a multi handle that is polled in
 * short slices, so a caller callback can stop it between slices. The body is collected through a
 * write callback that enforces a size limit. The result is sorted into outcomes: done, timed out,
 * aborted, too large or failed. One shared client instance is created lazily behind a mutex and
 * can be replaced, for example with a test double.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// std::call_once makes the libcurl global initialisation run once even when several threads make
// their first request at the same time.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared between get and the write callback through CURLOPT_WRITEDATA.
struct Transfer {
  HttpResponse* response = nullptr;
  int64_t maxBody = 0;
  bool tooLarge = false;
};

// Returning fewer bytes than were given makes libcurl end the transfer. Example: with maxBody
// 1000, 900 bytes already held and a 200-byte chunk, 1100 > 1000, so tooLarge is set and the chunk
// is dropped.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (static_cast<int64_t>(t->response->body.size()) + static_cast<int64_t>(n) > t->maxBody) {
    t->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->response->body.append(data, static_cast<qsizetype>(n));
  return n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

HttpResponse CurlHttpClient::get(const HttpRequest& request) {
  globalInit();
  HttpResponse response;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    response.error = QStringLiteral("libcurl could not start a transfer");
    return response;
  }
  // The size bound is clamped to at least zero.
  Transfer transfer{&response, std::max<int64_t>(request.maxBodyBytes, 0), false};
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.constData());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Only HTTP and HTTPS are allowed, for both the first request and every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Both timeouts are at least 1 ms.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(request.timeoutMs, 1)));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(request.connectTimeoutMs, 1)));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.verifyCertificates ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.verifyCertificates ? 2L : 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // An empty string asks libcurl to offer and decode every encoding it supports.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmo");
  // Lets libcurl refuse a body up front when its announced length exceeds the limit.
  if (request.maxBodyBytes >= 0) {
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  }
  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
    response.error = QStringLiteral("libcurl could not start a transfer");
    return response;
  }
  // The wait slice sets how often whileWaiting runs; it is clamped to 1–1000 ms.
  const int slice = std::clamp(request.waitSliceMs, 1, 1000);
  bool aborted = false;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running == 0) break;
    // The abort callback is checked between perform and poll, so a stop takes effect within about
    // one slice.
    if (request.whileWaiting && request.whileWaiting()) {
      aborted = true;
      break;
    }
    int ready = 0;
    if (curl_multi_poll(multi.get(), nullptr, 0, slice, &ready) != CURLM_OK) break;
  }
  CURLcode code = CURLE_OK;
  bool finished = false;
  int queued = 0;
  // Drains every queued message and keeps the result of this handle only.
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) {
      code = msg->data.result;
      finished = true;
    }
  }
  // The easy handle is detached from the multi handle before either is cleaned up.
  curl_multi_remove_handle(multi.get(), c);
  if (aborted) {
    response.outcome = HttpResponse::Outcome::Aborted;
    response.error = QStringLiteral("stopped");
    response.body.clear();
    return response;
  }
  if (!finished) {
    response.error = QStringLiteral("the transfer did not finish");
    response.body.clear();
    return response;
  }
  // The size limit can trip in two ways: in the write callback, or through libcurl's own check of
  // the announced length.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    response.outcome = HttpResponse::Outcome::TooLarge;
    response.error = QStringLiteral("body larger than %1 bytes").arg(transfer.maxBody);
    response.body.clear();
    return response;
  }
  if (code != CURLE_OK) {
    // Timeouts are separated from other failures so callers can report them differently.
    response.outcome = code == CURLE_OPERATION_TIMEDOUT ? HttpResponse::Outcome::TimedOut
                                                        : HttpResponse::Outcome::Failed;
    response.error = QString::fromUtf8(curl_easy_strerror(code));
    response.body.clear();
    return response;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  response.status = static_cast<int>(status);
  if (type != nullptr) response.contentType = QByteArray(type);
  response.outcome = HttpResponse::Outcome::Done;
  return response;
}

namespace {

std::mutex clientMutex;
// One process-wide client slot; it is accessed only under clientMutex.
std::shared_ptr<HttpClient>& installedClient() {
  static std::shared_ptr<HttpClient> client;
  return client;
}

}  // namespace

std::shared_ptr<HttpClient> httpClient() {
  const std::lock_guard lock(clientMutex);
  std::shared_ptr<HttpClient>& client = installedClient();
  // A curl client is created on first use, and again after a null was installed.
  if (!client) client = std::make_shared<CurlHttpClient>();
  return client;
}

// Installing nullptr makes the next httpClient call create a fresh curl client.
void setHttpClient(std::shared_ptr<HttpClient> client) {
  const std::lock_guard lock(clientMutex);
  installedClient() = std::move(client);
}

// Gives a one-line text for each outcome; a too-large response already carries the limit in its
// error text.
QString describe(const HttpResponse& response) {
  switch (response.outcome) {
    case HttpResponse::Outcome::Done:
      return QStringLiteral("HTTP %1").arg(response.status);
    case HttpResponse::Outcome::TimedOut:
      return QStringLiteral("timed out: %1").arg(response.error);
    case HttpResponse::Outcome::Aborted:
      return QStringLiteral("stopped");
    case HttpResponse::Outcome::TooLarge:
      return response.error;
    case HttpResponse::Outcome::Failed:
      break;
  }
  return QStringLiteral("failed: %1").arg(response.error);
}

}  // namespace platform
