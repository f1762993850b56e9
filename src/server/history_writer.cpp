/*
 * Queues call records and period starts and ends from any thread, and writes them to SQLite on one
 * background thread. Enqueue appends under mutex_ and wakes that thread. Run copies up to kBatch
 * jobs from the front and writes them with the lock released, each batch in one transaction
 * through WriteBatch. It removes them only after the commit, so a refused batch is retried whole.
 * asked_ and settled_ only grow, which lets Flush wait for a count; the destructor sets stopping_
 * and joins, and Run drains the queue before it returns.
 */
#include "server/history_writer.h"

#include <algorithm>

#include "server/schema.h"

namespace daduzo::server {

namespace {

constexpr auto kRetryAfter = std::chrono::seconds(1);
// For example, 2,500 queued jobs are written as transactions of 1,000, 1,000 and 500.
constexpr std::size_t kBatch = 1000;  // records per transaction

const char* KindName(PeriodRecord::Kind kind) {
    // Any kind other than kLogin gives "pause", and end_period_ matches on this same text.
    return kind == PeriodRecord::Kind::kLogin ? "login" : "pause";
}

}  // namespace

HistoryWriter::HistoryWriter(Deps deps)
    : deps_(std::move(deps)),
      db_(deps_.path),
      insert_call_(
          db_.Prepare("INSERT INTO calls (ramal, agent, started, seconds, dac, queue, numero)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")),
      insert_period_(db_.Prepare(
          "INSERT INTO periods (kind, agent, ramal, reason, started) VALUES (?1, ?2, ?3, ?4, ?5)")),
      end_period_(db_.Prepare(
          "UPDATE periods SET ended = ?3 WHERE kind = ?1 AND agent = ?2 AND ended = 0")) {
    ConfigureConnection(db_);
    // Started last, once the statements are prepared and the connection configured, because Run
    // may write at once.
    thread_ = std::thread([this] { Run(); });
}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryWriter::AddCall(const CallRecord& call) {
    Enqueue(call);
}

void HistoryWriter::BeginPeriod(const PeriodRecord& record) {
    Enqueue(record);
}

void HistoryWriter::EndPeriod(PeriodRecord::Kind kind, std::string_view agente,
                              std::int64_t ended) {
    // The agent is copied because the string_view may not outlive the queued job.
    Enqueue(PeriodEnd{kind, std::string(agente), ended});
}

void HistoryWriter::Enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= kMaxQueued) {
            // Only the first drop is logged. A dropped job never counts in asked_, so Flush does
            // not wait for it.
            if (dropped_++ == 0 && deps_.log) {
                deps_.log("history: " + std::to_string(kMaxQueued) +
                          " records wait for the database; new ones are dropped");
            }
            return;
        }
        queue_.push_back(std::move(job));
        ++asked_;
    }
    wake_.notify_one();
}

bool HistoryWriter::Flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Jobs enqueued after this read do not lengthen the wait.
    const std::uint64_t target = asked_;
    return written_.wait_for(lock, limit, [&] { return settled_ >= target; });
}

void HistoryWriter::Run() {
    std::unique_lock lock(mutex_);
    bool failing = false;
    for (;;) {
        if (failing && !stopping_) {
            // After a refused batch it waits the full second before retrying; new jobs do not cut
            // that short, only a stop does.
            wake_.wait_for(lock, kRetryAfter, [&] { return stopping_; });
        } else {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        }
        if (queue_.empty()) {
            if (stopping_) return;
            continue;
        }
        const auto count = static_cast<std::ptrdiff_t>(std::min(queue_.size(), kBatch));
        // A copy, so the disk write runs without the lock; count stays valid afterwards because
        // only this thread removes jobs.
        const std::deque<Job> batch(queue_.begin(), queue_.begin() + count);
        lock.unlock();
        const bool ok = WriteBatch(batch);
        lock.lock();
        if (ok) {
            queue_.erase(queue_.begin(), queue_.begin() + count);
            settled_ += batch.size();
            written_.notify_all();
        } else if (stopping_) {
            if (deps_.log) {
                deps_.log("history: " + std::to_string(queue_.size()) +
                          " records could not be written and are lost");
            }
            // The lost jobs count as settled so that waiting Flush calls return.
            settled_ += queue_.size();
            queue_.clear();
            written_.notify_all();
            return;
        }
        failing = !ok;
    }
}

bool HistoryWriter::WriteBatch(const std::deque<Job>& batch) {
    try {
        // Any sql::Error from a write skips Commit, and Run keeps the whole batch queued.
        sql::Transaction tx(db_);
        for (const Job& job : batch) {
            std::visit([this](const auto& j) { Write(j); }, job);
        }
        tx.Commit();
        return true;
    } catch (const sql::Error& e) {
        if (deps_.log) deps_.log(std::string("history: not written yet: ") + e.what());
        return false;
    }
}

void HistoryWriter::Write(const CallRecord& c) {
    sql::Use q(insert_call_);
    q->Bind(1, c.ramal).Bind(2, c.agente).Bind(3, c.started).Bind(4, c.seconds);
    q->Bind(5, c.dac).Bind(6, c.fila).Bind(7, c.numero).Run();
}

void HistoryWriter::Write(const PeriodRecord& r) {
    // Closes any period of the same kind and agent still open, ending it at the new one's start,
    // before inserting the new one.
    Write(PeriodEnd{r.kind, r.agente, r.started});
    sql::Use q(insert_period_);
    q->Bind(1, KindName(r.kind)).Bind(2, r.agente).Bind(3, r.ramal).Bind(4, r.reason);
    q->Bind(5, r.started).Run();
}

void HistoryWriter::Write(const PeriodEnd& e) {
    sql::Use q(end_period_);
    q->Bind(1, KindName(e.kind)).Bind(2, e.agente).Bind(3, e.ended).Run();
}

}  // namespace daduzo::server
