/*
 * Keeps agents, pause reasons, calls and work periods in vectors behind one mutex, so test threads
 * and the code under test can read and write them at once. Agents are looked up by code, with
 * their password stored beside them. Calls are appended and read back newest first for one
 * extension. Periods are appended open, with ended equal to 0, and are closed by a later
 * BeginPeriod or EndPeriod for the same kind and agent. Calls and Periods return copies of the
 * whole history for tests to inspect.
 */
#include "support/memory_directory.h"

#include <algorithm>

namespace daduzo::testing {

using server::PeriodRecord;

void MemoryDirectory::SetAgent(server::AgentRecord agent, std::string password) {
    std::lock_guard lock(mutex_);
    // Drops any agent with the same code first, so each code is stored at most once and the newest
    // record and password win.
    std::erase_if(agents_, [&](const auto& a) { return a.first.code == agent.code; });
    agents_.emplace_back(std::move(agent), std::move(password));
}

void MemoryDirectory::SetPauseReasons(std::vector<server::PauseReasonRecord> reasons) {
    std::lock_guard lock(mutex_);
    reasons_ = std::move(reasons);
}

std::optional<server::AgentRecord> MemoryDirectory::FindAgent(std::string_view code) {
    std::lock_guard lock(mutex_);
    for (const auto& [agent, password] : agents_) {
        if (agent.code == code) return agent;
    }
    return std::nullopt;
}

bool MemoryDirectory::CheckPassword(std::string_view code, std::string_view password) {
    std::lock_guard lock(mutex_);
    return std::any_of(agents_.begin(), agents_.end(),
                       [&](const auto& a) { return a.first.code == code && a.second == password; });
}

std::vector<server::PauseReasonRecord> MemoryDirectory::PauseReasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
}

std::vector<server::CallRecord> MemoryDirectory::RecentCalls(std::string_view ramal,
                                                             std::size_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<server::CallRecord> out;
    // Walks from the newest call backwards, so the result is newest first. For example, calls for
    // 2001 added at times 1, 2 and 3 with limit 2 give 3, then 2. A limit of 0 returns nothing.
    for (auto it = calls_.rbegin(); it != calls_.rend() && out.size() < limit; ++it) {
        if (it->ramal == ramal) out.push_back(*it);
    }
    return out;
}

void MemoryDirectory::AddCall(const server::CallRecord& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

void MemoryDirectory::BeginPeriod(const PeriodRecord& record) {
    std::lock_guard lock(mutex_);
    for (auto& p : periods_) {
        // Closes any still-open period of the same kind and agent at the new one's start, so that
        // pair never has two open periods after this call.
        if (p.kind == record.kind && p.agente == record.agente && p.ended == 0) {
            p.ended = record.started;
        }
    }
    periods_.push_back(record);
}

void MemoryDirectory::EndPeriod(PeriodRecord::Kind kind, std::string_view agente,
                                std::int64_t ended) {
    std::lock_guard lock(mutex_);
    for (auto& p : periods_) {
        // A period counts as open while ended is 0. When no period is open for this kind and
        // agent, nothing changes.
        if (p.kind == kind && p.agente == agente && p.ended == 0) p.ended = ended;
    }
}

std::vector<PeriodRecord> MemoryDirectory::OpenPeriods() {
    std::lock_guard lock(mutex_);
    std::vector<PeriodRecord> open;
    for (const auto& p : periods_) {
        if (p.ended == 0) open.push_back(p);
    }
    return open;
}

std::vector<server::CallRecord> MemoryDirectory::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<PeriodRecord> MemoryDirectory::Periods() const {
    std::lock_guard lock(mutex_);
    return periods_;
}

}  // namespace daduzo::testing
