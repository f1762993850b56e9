/*
 * Keeps the activity log's lines as tagged records. GravaLog and AddMarker pass lines to one
 * RepeatCollapser per view, whose sink calls Keep, and Keep appends a record to buffer_.
 * FlushIfFull writes the buffer to the SpillFile once it reaches 64 KB. If the file cannot be made
 * or written, records go to memory_ instead, where BoundMemory trims them from the front. Reading
 * back (ForEach, Memo1, Memo2, Save) first flushes, then walks the file's blocks, then memory_,
 * then the lines the collapser still holds pending.
 */
#include "core/activity_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "core/errors.h"
#include "core/text.h"

namespace daduzo {

namespace {

// Records are the view's tag, the line's length (4 bytes, little-endian) and
// the line's bytes: lines may hold any byte, line breaks included.
constexpr std::size_t kHeader = 5;
constexpr std::size_t kBufferBytes = 64 * 1024;

void AppendRecord(std::string& out, char view, const std::string& line) {
    // The length goes into 4 little-endian bytes after the view tag. For example, a 300-byte
    // log-view line gets the header '1', 0x2C, 0x01, 0, 0.
    const auto n = static_cast<std::uint32_t>(line.size());
    const char header[kHeader] = {
        view, static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
        static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    out.append(header, kHeader);
    out += line;
}

// Calls fn(view, line) for each whole record of `bytes`, and returns how many
// bytes they took; a record cut short ends the walk.
std::size_t WalkRecords(std::string_view bytes,
                        const std::function<void(char, std::string_view)>& fn) {
    std::size_t used = 0;
    // Each pass needs a whole header. A record whose bytes are not all there ends the walk (the
    // check below), and the returned count stops before it.
    while (bytes.size() - used >= kHeader) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t(static_cast<unsigned char>(bytes[used + 1 + i])) << (8 * i);
        if (bytes.size() - used - kHeader < n) break;
        fn(bytes[used], bytes.substr(used + kHeader, n));
        used += kHeader + n;
    }
    return used;
}

void WriteAll(int fd, std::string_view bytes, const std::function<void(int)>& fail) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as ENOSPC. In Save, `fail` throws, so the loop ends
        // there.
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string Size(std::uint64_t bytes) {
    // Rounds to the nearest unit: 1536 bytes gives (1536+512)>>10 = 2 KB, and 32 MiB gives 32 MB.
    if (bytes < (1 << 20)) return std::to_string((bytes + 512) >> 10) + " KB";
    return std::to_string((bytes + (1 << 19)) >> 20) + " MB";
}

}  // namespace

// A flood logs thousands of lines a second: the local time of day is worked
// out once a second.
std::string FormatStamp(TimePoint t) {
    // Cached per thread, so each thread works out its own second and never reads another thread's
    // text.
    thread_local std::time_t last_secs = -1;
    thread_local char hms[9] = {};
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    if (secs != last_secs) {
        std::tm local{};
        localtime_r(&secs, &local);
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        last_secs = secs;
    }
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    // The remainder is negative for times before the epoch, so it is brought back into 0..999.
    if (ms < 0) ms += 1000;
    std::string stamp(hms, 8);
    stamp += '.';
    stamp += static_cast<char>('0' + ms / 100);
    stamp += static_cast<char>('0' + ms / 10 % 10);
    stamp += static_cast<char>('0' + ms % 10);
    return stamp;
}

std::optional<std::uint64_t> LogCapOfSetting(std::string_view megabytes) {
    const auto n = text::ParseWholeNumber(megabytes);
    // Accepts 1 to 1048576 MB. The shift turns megabytes into bytes, for example "256" into
    // 268435456.
    if (!n || *n < 1 || *n > (1 << 20)) return std::nullopt;
    return static_cast<std::uint64_t>(*n) << 20;
}

ActivityLog::ActivityLog(const AgentState& state, const Clock& clock)
    : state_(state), clock_(clock) {}

ActivityLog::~ActivityLog() = default;

void ActivityLog::SetFile(std::filesystem::path file) {
    path_ = std::move(file);
    // A leftover file is removed when the path is set, not at the first line.
    SpillFile::RemoveLeftover(path_);
}

void ActivityLog::GravaLog(std::string_view source, std::string_view message) {
    // With log mode off, nothing is kept and the file is not made.
    if (!state_.ModoLog) return;
    Open();
    std::string_view msg = message;
    // Keeps the AMI login's user name and secret out of the view and the file.
    if (msg.find("Secret:") != std::string_view::npos) msg = "Envia => Secret: *********";
    if (msg.find("UserName:") != std::string_view::npos) msg = "Envia => UserName: *********";

    std::string stamp = FormatStamp(clock_.now()) + " => ";
    std::string first;
    first.reserve(source.size() + 1 + msg.size());
    first.append(source).append(1, ' ').append(msg);
    std::string second;
    second.reserve(stamp.size() + msg.size());
    second.append(stamp).append(msg);
    // The log view gets two texts per entry. The stamp is also handed to the collapser, alongside
    // the lines.
    memo1_.Add({std::move(first), std::move(second)}, std::move(stamp));
    FlushIfFull();
}

void ActivityLog::AddMarker(std::string_view line) {
    if (!state_.ModoLog) return;
    Open();
    memo2_.Add({std::string(line)});
    FlushIfFull();
}

void ActivityLog::ViewSink::Show(const std::string& line) {
    LogListener* to = log_.listener_;
    if (to == nullptr) return;
    // Without a listener nothing is shown, but the line has already been kept by the collapser's
    // sink.
    view_ == View::kMemo1 ? to->OnLogLine(line) : to->OnTraceLine(line);
}

void ActivityLog::ViewSink::ReplaceShown(std::size_t count, const std::string& line) {
    LogListener* to = log_.listener_;
    if (to == nullptr) return;
    if (view_ == View::kMemo1) {
        to->OnLogLinesReplaced(count, line);
    } else {
        to->OnTraceLinesReplaced(count, line);
    }
}

void ActivityLog::Keep(View view, const std::string& line) {
    // After a disk failure every record goes to memory_, and the cap is enforced on each one.
    if (disk_failed_) {
        AppendRecord(memory_, static_cast<char>(view), line);
        BoundMemory();
        return;
    }
    AppendRecord(buffer_, static_cast<char>(view), line);
    // Only log-view lines are counted, because the dropped counts reported are of log-view lines.
    if (view == View::kMemo1) ++buffer_lines_;
}

// Between entries only, so that dropping the oldest block never splits one.
void ActivityLog::FlushIfFull() {
    if (buffer_.size() >= kBufferBytes) Flush();
}

// Made at the first line, so that nothing is created while log mode is off.
void ActivityLog::Open() {
    if (opened_) return;
    // Set before the attempt, so the GravaLog below, which calls Open again, returns at once
    // instead of recursing.
    opened_ = true;
    if (spill_.Open(path_, cap_)) return;
    // errno is saved before other calls can change it.
    const int err = errno;
    disk_failed_ = true;
    const std::string where = path_.empty() ? "o arquivo temporário do log" : path_.string();
    GravaLog("Sistema =>", "Não foi possível criar " + where + " (" + std::strerror(err) +
                               "): o log fica na memória, até " + Size(std::min(cap_, kMemoryCap)) +
                               ".");
}

void ActivityLog::Flush() const {
    if (buffer_.empty()) return;
    // The line count goes with the bytes so the spill file can count how many log-view lines it
    // drops.
    if (spill_.Append(buffer_, buffer_lines_)) {
        // The file's header is rewritten only when the dropped count has changed since the last
        // notice.
        if (spill_.DroppedLines() != notice_dropped_) {
            notice_dropped_ = spill_.DroppedLines();
            spill_.WriteHeader(DropNotice());
        }
    } else {
        // The buffer goes on in memory, so no line is kept twice or lost.
        disk_failed_ = true;
        memory_ += buffer_;
        BoundMemory();
    }
    // Cleared in both branches: the bytes are now either in the file or in memory_.
    buffer_.clear();
    buffer_lines_ = 0;
}

// The oldest quarter goes at a time: dropping line by line would move the
// rest for each.
void ActivityLog::BoundMemory() const {
    const std::uint64_t cap = std::min(cap_, kMemoryCap);
    if (memory_.size() <= cap) return;
    // With a 32 MB cap, 24 MB is kept: records are removed from the front until what remains is at
    // most that size.
    const std::size_t keep = static_cast<std::size_t>(cap - cap / 4);
    std::size_t cut = 0;
    WalkRecords(memory_, [&](char view, std::string_view line) {
        // The walk goes on to the end but stops cutting once the rest fits, so only whole records
        // are cut.
        if (memory_.size() - cut <= keep) return;
        cut += kHeader + line.size();
        if (view == static_cast<char>(View::kMemo1)) ++memory_dropped_;
    });
    memory_.erase(0, cut);
}

std::uint64_t ActivityLog::DroppedLines() const {
    return spill_.DroppedLines() + memory_dropped_;
}

std::string ActivityLog::DropNotice() const {
    return "--- As " + std::to_string(DroppedLines()) +
           " linhas mais antigas foram descartadas: o log guarda até " + Size(cap_) +
           " (LimiteLog no config.ini) ---";
}

void ActivityLog::ForEach(View view, const std::function<void(const std::string&)>& fn) const {
    // Flushes first so records still in the buffer are read back too.
    Flush();
    // Only the log view starts with the drop notice.
    if (view == View::kMemo1 && DroppedLines() > 0) fn(DropNotice());
    const char tag = static_cast<char>(view);
    const auto each = [&](char v, std::string_view line) {
        if (v == tag) fn(std::string(line));
    };
    spill_.ForEachBlock([&](std::string_view block) { WalkRecords(block, each); });
    WalkRecords(memory_, each);
    (view == View::kMemo1 ? memo1_ : memo2_).ForEachPending(fn);
}

std::vector<std::string> ActivityLog::Memo1() const {
    std::vector<std::string> out;
    ForEach(View::kMemo1, [&](const std::string& line) { out.push_back(line); });
    return out;
}

std::vector<std::string> ActivityLog::Memo2() const {
    std::vector<std::string> out;
    ForEach(View::kMemo2, [&](const std::string& line) { out.push_back(line); });
    return out;
}

ActivityLog::Saved ActivityLog::Save(const std::filesystem::path& file) const {
    Saved saved{std::filesystem::absolute(file), 0, DroppedLines()};
    const auto fail = [&](int err) {
        throw FileError("Cannot create file \"" + saved.file.string() + "\". " +
                        std::strerror(err));
    };
    // It holds callers' numbers: the agent's alone, and never written through
    // a link someone put in its place.
    const int fd =
        ::open(saved.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno);
    // Closes the descriptor on every return, including when `fail` throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fchmod(fd, 0600) != 0) fail(errno);
    std::string out;
    ForEach(View::kMemo1, [&](const std::string& line) {
        out += text::Utf8ToCp1252Lossy(line);
        out += "\r\n";
        ++saved.lines;
        // Writes each megabyte as it fills, so the whole saved text is never held in memory at
        // once.
        if (out.size() >= (1 << 20)) WriteAll(fd, std::exchange(out, {}), fail);
    });
    WriteAll(fd, out, fail);
    return saved;
}

}  // namespace daduzo
