#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/directory.h"

namespace daduzo::testing {

// A Directory in memory for the telephony half's tests: agents and pause
// reasons as the test sets them, and every history write kept in order.
// Thread-safe, as the real one.
class MemoryDirectory final : public server::Directory {
  public:
    void SetAgent(server::AgentRecord agent, std::string password = "senha");
    void SetPauseReasons(std::vector<server::PauseReasonRecord> reasons);

    std::optional<server::AgentRecord> FindAgent(std::string_view code) override;
    bool CheckPassword(std::string_view code, std::string_view password) override;
    std::vector<server::PauseReasonRecord> PauseReasons() override;
    std::vector<server::CallRecord> RecentCalls(std::string_view ramal, std::size_t limit) override;

    void AddCall(const server::CallRecord& call) override;
    void BeginPeriod(const server::PeriodRecord& record) override;
    void EndPeriod(server::PeriodRecord::Kind kind, std::string_view agente,
                   std::int64_t ended) override;
    std::vector<server::PeriodRecord> OpenPeriods() override;

    std::vector<server::CallRecord> Calls() const;
    // Every period, open and closed, in the order begun.
    std::vector<server::PeriodRecord> Periods() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<server::AgentRecord, std::string>> agents_;
    std::vector<server::PauseReasonRecord> reasons_;
    std::vector<server::CallRecord> calls_;
    std::vector<server::PeriodRecord> periods_;
};

}  // namespace daduzo::testing
