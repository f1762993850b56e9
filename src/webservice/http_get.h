#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/activity_log.h"
#include "core/platform.h"
#include "webservice/web_request.h"

namespace daduzo {

struct HttpLimits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds total{5000};
    std::size_t max_body = 4 * 1024 * 1024;
};

// HttpGet on libcurl: one easy handle per call, the two request headers
// (Content-Type "text/xml; charset=utf-8", Content-Encoding "utf-8"), the body
// read through Windows-1252. Refuses to send while the AMI link is down.
// Every failure (refused, unknown host, reset, time limit, status >= 400, body
// over the size cap) becomes empty text and one "HttpGet-Error:" log entry.
class CurlWebTransport final : public WebTransport {
  public:
    CurlWebTransport(const LinkState& link, ActivityLog& log, HttpLimits limits = {});
    std::string HttpGet(const WebRequest& request) override;

  private:
    // One GET of an encoded URL: the body as text, or false and the failure's
    // message (curl's own wording, or the size cap's).
    bool Fetch(const std::string& url, std::string& text, std::string& error) const;

    const LinkState& link_;
    ActivityLog& log_;
    HttpLimits limits_;
};

}  // namespace daduzo
