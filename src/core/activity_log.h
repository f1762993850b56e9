#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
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

// How many lines each log view keeps; older ones stay only on disk.
inline constexpr std::size_t kLogViewLines = 20000;

// The activity log: the log view's lines (Memo1), the trace view's marker
// lines (Memo2) and saving to "Daduzo.log". Nothing at all is kept while log
// mode (state.ModoLog) is off.
//
// In memory a line lives only in the window's view, which keeps the last
// kLogViewLines of each; the log itself keeps every line since the start in a
// file (SetFile; by default a temporary one), so that saving writes them all
// and memory stays bounded on a busy server. The file is removed when the
// log goes. If the disk refuses a write, that line and every later one are
// kept in memory instead: nothing is lost. User-interface thread only.
class ActivityLog {
  public:
    ActivityLog(const AgentState& state, const Clock& clock);
    ~ActivityLog();

    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Where the lines are kept while log mode is on; read before the first
    // line. The file is replaced when it is first written and removed at the end.
    void SetFile(std::filesystem::path file) { path_ = std::move(file); }
    const std::filesystem::path& File() const { return path_; }

    // Adds `source + " " + message` and `stamp + " => " + message`, with the
    // AMI credentials masked. Never fails.
    void GravaLog(std::string_view source, std::string_view message);

    // Adds one marker line to the trace view, without stamp.
    void AddMarker(std::string_view line);

    // Every line since the start, read back (for tests and tools: a long run
    // makes this large).
    std::vector<std::string> Memo1() const;
    std::vector<std::string> Memo2() const;

    // Writes every line of the log view since the start to `file`, each ended
    // by CR LF, in Windows-1252 without a byte-order mark, replacing any
    // existing file. Throws FileError "Cannot create file "<full path>".
    // <system error>" when it cannot.
    void Save(const std::filesystem::path& file) const;

    void SetListener(LogListener* listener) { listener_ = listener; }

  private:
    enum class View : char { kMemo1 = '1', kMemo2 = '2' };
    void Keep(View view, const std::string& line);
    bool Open();
    // Writes what is buffered; on failure everything from there on is kept in memory.
    void Flush() const;
    void ForEach(View view, const std::function<void(const std::string&)>& fn) const;

    const AgentState& state_;
    const Clock& clock_;
    LogListener* listener_ = nullptr;
    std::filesystem::path path_;
    bool own_temp_ = false;
    mutable std::FILE* file_ = nullptr;
    mutable bool disk_failed_ = false;
    mutable std::size_t written_ = 0;  // bytes of whole records in the file
    mutable std::string buffer_;       // records not yet written
    mutable std::string memory_;       // records the disk refused
};

// "hh:nn:ss.zzz" in local time.
std::string FormatStamp(TimePoint t);

}  // namespace daduzo
