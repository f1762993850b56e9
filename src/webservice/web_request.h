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

// What one request brought back: the body as text, or the failure's message.
struct WebAnswer {
    bool ok = false;
    std::string text;        // empty when !ok
    std::string error;       // curl's wording, the size cap's or the status; empty when ok
    bool link_down = false;  // not sent: the AMI link was down
};

// The blocking GET of the web service. Runs on the web worker's thread, one
// request at a time; it neither logs nor touches the agent state.
class WebTransport {
  public:
    virtual ~WebTransport() = default;
    virtual WebAnswer Fetch(const WebRequest& request) = 0;
    // Thread-safe: makes the fetch in progress, and every later one, fail at
    // once. Called when the program ends.
    virtual void Abort() {}
};

}  // namespace daduzo
