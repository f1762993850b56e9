/*
 * Runs jobs on a fixed set of worker threads that take them from a bounded deque. enqueue blocks
 * while the deque is full, and each worker frees a slot before it runs the job it took.
 */
#include "server/bounded_pool.h"

namespace daduzo::server {

BoundedPool::BoundedPool(std::size_t threads, std::size_t max_queued) : max_queued_(max_queued) {
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

BoundedPool::~BoundedPool() {
    shutdown();
}

void BoundedPool::enqueue(std::function<void()> fn) {
    {
        std::unique_lock lock(mutex_);
        has_room_.wait(lock, [&] { return jobs_.size() < max_queued_ || stopping_; });
        jobs_.push_back(std::move(fn));
    }
    has_work_.notify_one();
}

void BoundedPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // A second shutdown, such as the destructor's after an explicit one, returns without
        // joining the workers again.
        if (stopping_) return;
        stopping_ = true;
    }
    has_work_.notify_all();
    has_room_.notify_all();
    for (auto& w : workers_) w.join();
}

void BoundedPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            has_work_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            // A worker returns only when it is stopping and the deque is empty, so jobs queued
            // before shutdown still run.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        has_room_.notify_one();
        job();
    }
}

}  // namespace daduzo::server
