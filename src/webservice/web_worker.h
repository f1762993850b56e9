#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace daduzo {

// Where the web requests are performed: one at a time, in the order handed in.
class WebWorker {
  public:
    virtual ~WebWorker() = default;
    // Thread-safe. Runs job later, after every job submitted before it.
    virtual void Submit(std::function<void()> job) = 0;
};

// The program's worker: one thread of its own. Destroying it drops the jobs
// not yet started and waits for the running one, so the owner aborts the
// transport first.
class ThreadWebWorker final : public WebWorker {
  public:
    ThreadWebWorker();
    ~ThreadWebWorker() override;

    ThreadWebWorker(const ThreadWebWorker&) = delete;
    ThreadWebWorker& operator=(const ThreadWebWorker&) = delete;

    void Submit(std::function<void()> job) override;

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace daduzo
