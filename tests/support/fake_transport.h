#pragma once

#include <map>
#include <string>
#include <vector>

#include "webservice/web_request.h"

namespace daduzo::testing {

// A web transport that records every request and answers by script name
// (the address after its last "/"); unknown scripts get empty text, as a
// failed request would.
class FakeTransport : public WebTransport {
  public:
    std::string HttpGet(const WebRequest& request) override {
        requests.push_back(request);
        const auto slash = request.address.rfind('/');
        auto it = answers.find(request.address.substr(slash == std::string::npos ? 0 : slash + 1));
        return it == answers.end() ? std::string() : it->second;
    }

    std::map<std::string, std::string> answers;
    std::vector<WebRequest> requests;
};

}  // namespace daduzo::testing
