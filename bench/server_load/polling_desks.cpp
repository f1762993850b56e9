/*
 * Simulates desks polling the server over HTTP. A timer thread queues each desk's periodic
 * waiting-calls request and moves delayed requests from `later_` into `queue_` once they fall due.
 * Update adds requests driven by the server's events, and the client threads take them from
 * `queue_`, send each on a fresh connection, and record its time per script or count a failure.
 * All shared state sits behind `mutex_`, and `ready_` wakes both the clients and the timer thread.
 * The destructor sets `stop_` and joins every thread.
 */
#include "polling_desks.h"

#include <httplib.h>

#include <algorithm>
#include <random>

namespace {

// Path prefix for every request: the script name and then its query string are appended to it.
constexpr char kScripts[] = "/phpagi20/zerovEvivEderu/";
constexpr auto kPollPeriod = std::chrono::seconds(5);
// Delay of the second status request that Update schedules for each non-queue update.
constexpr auto kRefreshDelay = std::chrono::milliseconds(500);

}  // namespace

PollingDesks::PollingDesks(std::string host, std::uint16_t port, int desks, int clients)
    : host_(std::move(host)), port_(port), desks_(desks) {
    // One timer thread plus `clients` workers; each worker has one request in flight at a time, so
    // `clients` bounds the concurrency.
    threads_.emplace_back([this] { Timers(); });
    for (int i = 0; i < clients; ++i) threads_.emplace_back([this] { Client(); });
}

PollingDesks::~PollingDesks() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so a thread between checking its wait predicate and sleeping cannot
        // miss it.
        stop_ = true;
    }
    ready_.notify_all();
    // Clients return as soon as `stop_` is set, even with requests queued, so anything left in
    // `queue_` or `later_` is never sent.
    for (auto& t : threads_) t.join();
}

void PollingDesks::Add(Request r) {
    {
        std::lock_guard lock(mutex_);
        // Due requests go straight to the workers; future ones wait in `later_` until the timer
        // loop, which passes every 10 ms or so, finds them due.
        if (r.due <= Clock::now()) {
            queue_.push_back(std::move(r));
        } else {
            later_.push_back(std::move(r));
        }
    }
    ready_.notify_one();
}

void PollingDesks::Update(const std::string& header1) {
    const auto now = Clock::now();
    // Header1 "fila" means the queue changed, so every desk asks for its waiting calls at once:
    // with 1000 desks, 1000 requests land together.
    if (header1 == "fila") {
        for (int i = 0; i < desks_; ++i) Add({now, "cxGetPendencia.php", ""});
        return;
    }
    // Any other Header1 is taken as an extension; "2000" gives "?ramal=2000" now and again 500 ms
    // later.
    Add({now, "cxGetAtendInfo.php", "?ramal=" + header1});
    Add({now + kRefreshDelay, "cxGetAtendInfo.php", "?ramal=" + header1});
}

// Each desk's 5 s poll, its phase drawn once; the delayed refreshes.
void PollingDesks::Timers() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> phase(0, 4999);
    std::vector<Clock::time_point> next(desks_);
    // A fixed seed spreads the first polls over 0..4999 ms, the same way on every run.
    for (auto& n : next) n = Clock::now() + std::chrono::milliseconds(phase(random));
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const auto now = Clock::now();
        for (auto& n : next) {
            if (n > now) continue;
            queue_.push_back({now, "cxGetPendencia.php", ""});
            // Adding the period instead of restarting from now keeps each desk on its own 5 s
            // grid.
            n += kPollPeriod;
        }
        // Partition puts the requests that are not yet due first; the tail from `due` onward is
        // moved into the queue and then erased.
        auto due = std::partition(later_.begin(), later_.end(),
                                  [&](const Request& r) { return r.due > now; });
        for (auto it = due; it != later_.end(); ++it) queue_.push_back(std::move(*it));
        later_.erase(due, later_.end());
        ready_.notify_all();
        // Wakes every 10 ms, or at once on stop; the notify_all above wakes idle clients on every
        // pass, even when nothing was queued.
        ready_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop_; });
    }
}

void PollingDesks::Client() {
    while (true) {
        Request r;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            r = std::move(queue_.front());
            queue_.pop_front();
        }
        const std::string path = kScripts + r.script + r.query;
        const auto start = Clock::now();
        // A new client per request opens its own connection, so the measured time includes
        // connecting.
        httplib::Client http(host_, port_);
        http.set_connection_timeout(5, 0);
        http.set_read_timeout(5, 0);
        const auto reply = http.Get(path.c_str());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard lock(mutex_);
        // No reply, or any status other than 200, counts as a failure and records no time.
        if (!reply || reply->status != 200) {
            ++failures_;
        } else {
            times_[r.script].push_back(ms);
        }
    }
}

void PollingDesks::Reset() {
    std::lock_guard lock(mutex_);
    times_.clear();
    failures_ = 0;
}

std::map<std::string, std::vector<double>> PollingDesks::Times() const {
    std::lock_guard lock(mutex_);
    return times_;
}

std::uint64_t PollingDesks::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}
