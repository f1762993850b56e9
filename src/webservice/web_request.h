#pragma once

#include <string>
#include <vector>

namespace daduzo {

struct QueryParam {
    std::string name;
    std::string value;
};

// One web-service request: UrlBase + script, and the query as (name, value)
// pairs in the order they are sent. Values are plain text; the encoder escapes
// them (see url_encoder.h).
struct WebRequest {
    std::string address;  // e.g. "http://host/phpagi20/zerovEvivEderu/cxGetAtendInfo.php"
    std::vector<QueryParam> query;
};

// The one synchronous GET of the web service (HttpGet). Returns the body as
// text, or empty text when the request was refused or failed; it logs request,
// answer and failure. Never throws.
class WebTransport {
  public:
    virtual ~WebTransport() = default;
    virtual std::string HttpGet(const WebRequest& request) = 0;
};

}  // namespace daduzo
