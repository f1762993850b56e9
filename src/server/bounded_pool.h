#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The web front's request threads: a fixed number of workers and a bounded
// queue of accepted connections. When the queue is full, the accepting thread
// waits for room, so further clients wait in the kernel's listen queue instead
// of in our memory.
//
// Thread-safe; httplib calls enqueue from its accepting thread and shutdown
// once at the end.
namespace daduzo::server {

class BoundedPool : public httplib::TaskQueue {
  public:
    BoundedPool(std::size_t threads, std::size_t max_queued);
    ~BoundedPool() override;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then joins the workers.
    void shutdown() override;

  private:
    void Work();

    const std::size_t max_queued_;
    std::mutex mutex_;
    std::condition_variable has_work_;
    std::condition_variable has_room_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;  // last: they use everything above
};

}  // namespace daduzo::server
