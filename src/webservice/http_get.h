#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "webservice/web_request.h"

namespace daduzo {

struct HttpLimits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds total{5000};
    std::size_t max_body = 4 * 1024 * 1024;
};

// HttpGet's transfer on libcurl: one easy handle per request, the two request
// headers (Content-Type "text/xml; charset=utf-8", Content-Encoding "utf-8"),
// the body read as UTF-8 when it is well-formed UTF-8, through Windows-1252
// otherwise. Every failure (refused, unknown host, reset, time limit, status
// 3xx, 4xx or 5xx, body over the size cap) is a failed answer with its message. Fetch blocks its
// caller (the web worker) for at most the limits; Abort, from any thread, ends a fetch in progress
// at once.
class CurlWebTransport final : public WebTransport {
  public:
    explicit CurlWebTransport(HttpLimits limits = {});
    WebAnswer Fetch(const WebRequest& request) override;
    void Abort() override;

  private:
    int Perform(void* multi, void* easy);

    HttpLimits limits_;
    std::atomic<bool> aborted_{false};
    std::mutex mutex_;
    void* multi_ = nullptr;  // the transfer in progress, woken by Abort
};

}  // namespace daduzo
