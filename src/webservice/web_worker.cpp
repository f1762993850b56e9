/*
 * Runs submitted jobs one at a time on a dedicated thread, in submission order, from a
 * mutex-guarded queue. The destructor sets the stop flag and empties the queue under the lock, so
 * the thread ends after its current job and later submissions are ignored.
 */
#include "webservice/web_worker.h"

namespace daduzo {

ThreadWebWorker::ThreadWebWorker() : thread_([this] { Run(); }) {}

ThreadWebWorker::~ThreadWebWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void ThreadWebWorker::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadWebWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock so that Submit can keep queuing while it runs.
        job();
    }
}

}  // namespace daduzo
