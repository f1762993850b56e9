#include "core/activity_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "core/errors.h"
#include "core/text.h"

namespace daduzo {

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

    memo1_.push_back(std::move(first));
    if (listener_) listener_->OnLogLine(memo1_.back());
    memo1_.push_back(std::move(second));
    if (listener_) listener_->OnLogLine(memo1_.back());
}

void ActivityLog::AddMarker(std::string_view line) {
    if (!state_.ModoLog) return;
    memo2_.emplace_back(line);
    if (listener_) listener_->OnTraceLine(memo2_.back());
}

void ActivityLog::Save(const std::filesystem::path& file) const {
    const std::filesystem::path full = std::filesystem::absolute(file);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    if (!out) {
        const int err = errno;
        throw FileError("Cannot create file \"" + full.string() + "\". " + std::strerror(err));
    }
    for (const std::string& line : memo1_) {
        out << text::Utf8ToCp1252Lossy(line) << "\r\n";
    }
    out.flush();
    if (!out) {
        const int err = errno;
        throw FileError("Cannot create file \"" + full.string() + "\". " + std::strerror(err));
    }
}

}  // namespace daduzo
