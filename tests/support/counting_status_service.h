#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ami/status_service.h"

namespace daduzo::testing {

// A status service that records each call ("GetAtendInfo(12)", "GetPendencia")
// and runs an optional hook inside it, e.g. to throw or to request a refresh.
class CountingStatusService : public StatusService {
  public:
    void GetAtendInfo(const std::string& ramal) override {
        calls.push_back("GetAtendInfo(" + ramal + ")");
        if (on_call) on_call(calls.back());
    }
    void GetPendencia() override {
        calls.push_back("GetPendencia");
        if (on_call) on_call(calls.back());
    }

    bool AtendInfoPending() const override { return atend_info_pending; }
    bool PendenciaPending() const override { return pendencia_pending; }

    std::vector<std::string> calls;
    std::function<void(const std::string& call)> on_call;
    bool atend_info_pending = false;
    bool pendencia_pending = false;
};

}  // namespace daduzo::testing
