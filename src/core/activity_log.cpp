#include "core/activity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "core/errors.h"
#include "core/text.h"

namespace daduzo {

namespace {

// Records are the view's tag, the line's length (4 bytes, little-endian) and
// the line's bytes: lines may hold any byte, line breaks included.
constexpr std::size_t kHeader = 5;
constexpr std::size_t kBufferBytes = 64 * 1024;

void AppendRecord(std::string& out, char view, const std::string& line) {
    const auto n = static_cast<std::uint32_t>(line.size());
    out += view;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += line;
}

// Calls fn(view, line) for each whole record of `bytes`; a record cut short
// (the disk filled up in its middle) ends the walk.
void WalkRecords(std::string_view bytes, const std::function<void(char, std::string_view)>& fn) {
    while (bytes.size() >= kHeader) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t(static_cast<unsigned char>(bytes[1 + i])) << (8 * i);
        if (bytes.size() - kHeader < n) return;
        fn(bytes[0], bytes.substr(kHeader, n));
        bytes.remove_prefix(kHeader + n);
    }
}

}  // namespace

std::string FormatStamp(TimePoint t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

ActivityLog::ActivityLog(const AgentState& state, const Clock& clock)
    : state_(state), clock_(clock) {}

ActivityLog::~ActivityLog() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void ActivityLog::GravaLog(std::string_view source, std::string_view message) {
    if (!state_.ModoLog) return;
    std::string msg(message);
    // Keeps the AMI login's user name and secret out of the view and the file.
    if (msg.find("Secret:") != std::string::npos) msg = "Envia => Secret: *********";
    if (msg.find("UserName:") != std::string::npos) msg = "Envia => UserName: *********";

    std::string first(source);
    first += ' ';
    first += msg;
    std::string second = FormatStamp(clock_.now());
    second += " => ";
    second += msg;

    Keep(View::kMemo1, first);
    if (listener_) listener_->OnLogLine(first);
    Keep(View::kMemo1, second);
    if (listener_) listener_->OnLogLine(second);
}

void ActivityLog::AddMarker(std::string_view line) {
    if (!state_.ModoLog) return;
    const std::string marker(line);
    Keep(View::kMemo2, marker);
    if (listener_) listener_->OnTraceLine(marker);
}

void ActivityLog::Keep(View view, const std::string& line) {
    std::string& to = disk_failed_ || !Open() ? memory_ : buffer_;
    AppendRecord(to, static_cast<char>(view), line);
    if (buffer_.size() >= kBufferBytes) Flush();
}

// Opened at the first line, so that nothing is created while log mode is off.
bool ActivityLog::Open() {
    if (file_ != nullptr) return true;
    if (disk_failed_) return false;
    int fd = -1;
    if (path_.empty()) {
        std::string name = (std::filesystem::temp_directory_path() / "daduzo-log-XXXXXX").string();
        fd = ::mkstemp(name.data());
        if (fd >= 0) path_ = name;
    } else {
        fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd >= 0) file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        if (fd >= 0) ::close(fd);
        disk_failed_ = true;
        return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);  // buffer_ is the buffer
    return true;
}

void ActivityLog::Flush() const {
    if (buffer_.empty() || file_ == nullptr) return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size()) {
        written_ += buffer_.size();
    } else {
        // The file goes back to its last whole write and the buffer goes on
        // in memory, so no line is kept twice or lost.
        disk_failed_ = true;
        if (::ftruncate(::fileno(file_), static_cast<off_t>(written_)) != 0) {
            // Cut records at the end are skipped when reading back.
        }
        memory_ = buffer_ + memory_;
    }
    buffer_.clear();
}

void ActivityLog::ForEach(View view, const std::function<void(const std::string&)>& fn) const {
    Flush();
    const char tag = static_cast<char>(view);
    auto each = [&](char v, std::string_view line) {
        if (v == tag) fn(std::string(line));
    };
    if (file_ != nullptr) {
        std::ifstream in(path_, std::ios::binary);
        std::string chunk;
        std::vector<char> block(1 << 20);
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            chunk.append(block.data(), static_cast<std::size_t>(in.gcount()));
            // Walk the whole records, keep the cut one for the next block.
            std::size_t used = 0;
            WalkRecords(chunk, [&](char v, std::string_view line) {
                each(v, line);
                used = static_cast<std::size_t>(line.data() + line.size() - chunk.data());
            });
            chunk.erase(0, used);
        }
    }
    WalkRecords(memory_, each);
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

void ActivityLog::Save(const std::filesystem::path& file) const {
    const std::filesystem::path full = std::filesystem::absolute(file);
    auto fail = [&](int err) {
        throw FileError("Cannot create file \"" + full.string() + "\". " + std::strerror(err));
    };
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    if (!out) fail(errno);
    ForEach(View::kMemo1,
            [&](const std::string& line) { out << text::Utf8ToCp1252Lossy(line) << "\r\n"; });
    out.flush();
    if (!out) fail(errno);
}

}  // namespace daduzo
