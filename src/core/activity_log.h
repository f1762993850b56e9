#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent_state.h"
#include "core/clock.h"

namespace daduzo {

// Receives lines as the log grows, so a window can show them. Called on the
// user-interface thread, right after each line is kept.
class LogListener {
  public:
    virtual ~LogListener() = default;
    virtual void OnLogLine(const std::string& line) = 0;    // Memo1
    virtual void OnTraceLine(const std::string& line) = 0;  // Memo2
};

// The activity log: the log view's lines (Memo1), the trace view's marker
// lines (Memo2) and saving to "Daduzo.log". Nothing at all is kept while log
// mode (state.ModoLog) is off. User-interface thread only.
class ActivityLog {
  public:
    ActivityLog(const AgentState& state, const Clock& clock);

    // Adds `source + " " + message` and `stamp + " => " + message`, with the
    // AMI credentials masked. Never fails.
    void GravaLog(std::string_view source, std::string_view message);

    // Adds one marker line to the trace view, without stamp.
    void AddMarker(std::string_view line);

    const std::vector<std::string>& Memo1() const { return memo1_; }
    const std::vector<std::string>& Memo2() const { return memo2_; }

    // Writes the log view to `file`, each line ended by CR LF, in Windows-1252
    // without a byte-order mark, replacing any existing file. Throws FileError
    // "Cannot create file "<full path>". <system error>" when it cannot.
    void Save(const std::filesystem::path& file) const;

    void SetListener(LogListener* listener) { listener_ = listener; }

  private:
    const AgentState& state_;
    const Clock& clock_;
    std::vector<std::string> memo1_;
    std::vector<std::string> memo2_;
    LogListener* listener_ = nullptr;
};

// "hh:nn:ss.zzz" in local time.
std::string FormatStamp(TimePoint t);

}  // namespace daduzo
