#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "webservice/web_request.h"
#include "webservice/web_worker.h"

namespace daduzo::testing {

// A web transport that records every request and answers by script name
// (the address after its last "/"); unknown scripts fail, as a request that
// got no answer does.
class FakeTransport : public WebTransport {
  public:
    WebAnswer Fetch(const WebRequest& request) override {
        requests.push_back(request);
        const auto slash = request.address.rfind('/');
        auto it = answers.find(request.address.substr(slash == std::string::npos ? 0 : slash + 1));
        if (it == answers.end()) return WebAnswer{false, "", "Couldn't connect to server"};
        return WebAnswer{true, it->second, ""};
    }

    std::map<std::string, std::string> answers;
    std::vector<WebRequest> requests;
};

// Performs each job at once, on the caller's thread: the answer is still
// applied later, when the loop runs what was posted.
class InlineWebWorker : public WebWorker {
  public:
    void Submit(std::function<void()> job) override { job(); }
};

}  // namespace daduzo::testing
