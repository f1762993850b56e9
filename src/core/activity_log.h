#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent_state.h"
#include "core/clock.h"
#include "core/repeat_collapser.h"
#include "core/spill_file.h"

namespace daduzo {

// Receives lines as the log grows, so a window can show them. Called on the
// user-interface thread, right after each line is kept.
class LogListener {
  public:
    virtual ~LogListener() = default;
    virtual void OnLogLine(const std::string& line) = 0;    // Memo1
    virtual void OnTraceLine(const std::string& line) = 0;  // Memo2
    // The view's last `count` lines give way to `line` (a repeat count).
    virtual void OnLogLinesReplaced(std::size_t count, const std::string& line) = 0;
    virtual void OnTraceLinesReplaced(std::size_t count, const std::string& line) = 0;
};

// How many lines each log view keeps; older ones stay only on disk.
inline constexpr std::size_t kLogViewLines = 20000;

// The activity log: the log view's lines (Memo1), the trace view's marker
// lines (Memo2) and saving to "Daduzo.log". Nothing at all is kept while log
// mode (state.ModoLog) is off.
//
// In memory a line lives only in the window's view, which keeps the last
// kLogViewLines of each; the log itself keeps its lines in a file (SetFile; by
// default a temporary one) of bounded size, so that saving writes a whole day
// and neither memory nor disk grows without end. Past the cap the oldest lines
// go, and what is read back or saved begins with a line that says how many.
// Repeats collapse into one entry and a count (RepeatCollapser). If the disk
// refuses the file, the lines are kept in memory instead, within a smaller
// cap. User-interface thread only.
class ActivityLog {
  public:
    static constexpr std::uint64_t kDefaultCap = 256ull << 20;
    // The most kept in memory when the disk refuses the file.
    static constexpr std::uint64_t kMemoryCap = 32ull << 20;

    ActivityLog(const AgentState& state, const Clock& clock);
    ~ActivityLog();

    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Where the lines are kept while log mode is on; set before the first
    // line. A file an earlier run left there is removed at once; the file is
    // made at the first line and removed at the end.
    void SetFile(std::filesystem::path file);
    const std::filesystem::path& File() const { return path_; }
    // How large the file may grow, in bytes; read at the first line.
    void SetCap(std::uint64_t bytes) { cap_ = bytes; }
    std::uint64_t Cap() const { return cap_; }

    // Adds `source + " " + message` and `stamp + " => " + message`, with the
    // AMI credentials masked. Never fails.
    void GravaLog(std::string_view source, std::string_view message);

    // Adds one marker line to the trace view, without stamp.
    void AddMarker(std::string_view line);

    // Every line kept, read back (for tests and tools: a long run makes this
    // large), after the line that says what was dropped, if anything was.
    std::vector<std::string> Memo1() const;
    std::vector<std::string> Memo2() const;
    // Log-view lines dropped to keep within the caps.
    std::uint64_t DroppedLines() const;

    struct Saved {
        std::filesystem::path file;  // full path
        std::uint64_t lines = 0;     // written, the drop notice included
        std::uint64_t dropped = 0;   // lines dropped earlier (DroppedLines)
    };
    // Writes the log view's kept lines to `file`, each ended by CR LF, in
    // Windows-1252 without a byte-order mark, replacing any existing file; the
    // file gets mode 0600 and is never written through a link. Throws
    // FileError "Cannot create file "<full path>". <system error>" when it
    // cannot.
    Saved Save(const std::filesystem::path& file) const;

    void SetListener(LogListener* listener) { listener_ = listener; }

  private:
    enum class View : char { kMemo1 = '1', kMemo2 = '2' };
    // Takes the collapsed lines of one view to the file and the window.
    class ViewSink final : public RepeatCollapser::Sink {
      public:
        ViewSink(ActivityLog& log, View view) : log_(log), view_(view) {}
        void Keep(const std::string& line) override { log_.Keep(view_, line); }
        void Show(const std::string& line) override;
        void ReplaceShown(std::size_t count, const std::string& line) override;

      private:
        ActivityLog& log_;
        View view_;
    };

    void Keep(View view, const std::string& line);
    // Makes the file at the first line; a refusal is told once, in the log.
    void Open();
    void FlushIfFull();
    // Writes what is buffered; on failure everything from there on is kept in memory.
    void Flush() const;
    void BoundMemory() const;
    std::string DropNotice() const;
    void ForEach(View view, const std::function<void(const std::string&)>& fn) const;

    const AgentState& state_;
    const Clock& clock_;
    LogListener* listener_ = nullptr;
    std::filesystem::path path_;
    std::uint64_t cap_ = kDefaultCap;
    bool opened_ = false;
    mutable SpillFile spill_;
    mutable bool disk_failed_ = false;
    mutable std::string buffer_;              // records not yet written
    mutable std::uint64_t buffer_lines_ = 0;  // log-view lines among them
    mutable std::string memory_;              // records the disk refused
    mutable std::uint64_t memory_dropped_ = 0;
    mutable std::uint64_t notice_dropped_ = 0;  // the count the file's header says
    ViewSink memo1_sink_{*this, View::kMemo1};
    ViewSink memo2_sink_{*this, View::kMemo2};
    RepeatCollapser memo1_{memo1_sink_, 2};
    RepeatCollapser memo2_{memo2_sink_, 1};
};

// "hh:nn:ss.zzz" in local time.
std::string FormatStamp(TimePoint t);

// The cap a LimiteLog setting names: a whole number of MB from 1 to 1048576;
// nullopt for anything else (the default cap then applies).
std::optional<std::uint64_t> LogCapOfSetting(std::string_view megabytes);

}  // namespace daduzo
