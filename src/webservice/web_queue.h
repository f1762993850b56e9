#pragma once

#include <functional>
#include <memory>

#include "core/activity_log.h"
#include "core/event_loop.h"
#include "core/platform.h"
#include "webservice/web_request.h"
#include "webservice/web_worker.h"

namespace daduzo {

// HttpGet without the wait: the request is logged and handed to the worker,
// and its answer is logged and applied later on the user-interface thread,
// after the answers of every request asked before it. The wire sees the
// requests in the order asked, one at a time.
//
// Nothing is sent while the AMI link is down (checked when the worker reaches
// the request): the answer is then a failure with link_down set.
//
// User-interface thread only. Answers that arrive after the queue is gone are
// dropped.
class WebQueue {
  public:
    struct Deps {
        WebTransport& transport;
        WebWorker& worker;
        const LinkState& link;  // connected() must be thread-safe
        ActivityLog& log;
        EventLoop& loop;
    };
    using Apply = std::function<void(const WebAnswer&)>;

    explicit WebQueue(Deps deps);
    ~WebQueue();

    WebQueue(const WebQueue&) = delete;
    WebQueue& operator=(const WebQueue&) = delete;

    void Ask(WebRequest request, Apply apply);

    // Told of every answer before it is applied (the connection indicator).
    void SetObserver(std::function<void(const WebAnswer&)> fn) { observer_ = std::move(fn); }

    // Requests asked and not yet applied.
    int InFlight() const { return in_flight_; }

  private:
    void Deliver(const WebAnswer& answer, const Apply& apply);

    Deps d_;
    std::function<void(const WebAnswer&)> observer_;
    int in_flight_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduzo
