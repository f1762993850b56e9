#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "server/directory.h"
#include "server/sqlite.h"

// The directory's history (calls, login and pause periods), written on a
// thread of its own in the order asked, each batch in one transaction, so that
// nobody who records history waits for the disk.
//
// Thread-safe: any thread may call the members. A batch the database refuses
// (locked past the busy timeout, disk full) stays queued and is tried again
// every second. The destructor writes what is queued before it returns.
namespace daduzo::server {

class HistoryWriter {
  public:
    struct Deps {
        std::string path;  // an existing, migrated database
        std::function<void(const std::string&)> log;
    };
    explicit HistoryWriter(Deps deps);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    void AddCall(const CallRecord& call);
    void BeginPeriod(const PeriodRecord& record);
    void EndPeriod(PeriodRecord::Kind kind, std::string_view agente, std::int64_t ended);

    // Waits until everything asked before it is written, at most `limit`;
    // false when that did not happen in time.
    bool Flush(std::chrono::milliseconds limit);

    // Past this many queued records new ones are dropped, with a log line.
    static constexpr std::size_t kMaxQueued = 100'000;

  private:
    struct PeriodEnd {
        PeriodRecord::Kind kind;
        std::string agente;
        std::int64_t ended;
    };
    using Job = std::variant<CallRecord, PeriodRecord, PeriodEnd>;

    void Enqueue(Job job);
    void Run();
    bool WriteBatch(const std::deque<Job>& batch);
    void Write(const CallRecord& call);
    void Write(const PeriodRecord& record);
    void Write(const PeriodEnd& end);

    Deps deps_;
    sql::Database db_;  // the writer thread's only
    sql::Statement insert_call_;
    sql::Statement insert_period_;
    sql::Statement end_period_;

    std::mutex mutex_;
    std::condition_variable wake_;     // the writer: work or stop
    std::condition_variable written_;  // Flush: progress
    std::deque<Job> queue_;
    std::uint64_t asked_ = 0;    // jobs accepted so far
    std::uint64_t settled_ = 0;  // jobs written (or dropped) so far
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace daduzo::server
