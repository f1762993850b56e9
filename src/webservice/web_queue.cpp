/*
 * Runs each request on the worker, then posts its answer back to the event loop, where it is
 * logged, shown to the observer and applied. A shared token lets a posted answer detect that the
 * queue is gone.
 */
#include "webservice/web_queue.h"

#include "webservice/url_encoder.h"

namespace daduzo {

namespace {
constexpr char kLinkDown[] = "Não acessou o servidor AMI desconectado.";
}

WebQueue::WebQueue(Deps deps) : d_(deps) {}

WebQueue::~WebQueue() {
    // Once the token is dropped, every pending delivery's weak lock fails, so none of them touches
    // this object.
    alive_.reset();
}

void WebQueue::Ask(WebRequest request, Apply apply) {
    d_.log.GravaLog("HttpGet =>", EncodeRequestForLog(request));
    ++in_flight_;
    std::weak_ptr<bool> alive = alive_;
    // The job runs on the worker and may outlive this queue: it holds only what
    // outlives the worker (transport, link, loop) and the liveness token.
    d_.worker.Submit(
        [this, alive, d = d_, request = std::move(request), apply = std::move(apply)]() mutable {
            WebAnswer answer;
            if (d.link.connected()) {
                answer = d.transport.Fetch(request);
            } else {
                answer.link_down = true;
                answer.error = kLinkDown;
            }
            // Posting back keeps the logging, the observer and apply on the user-interface thread.
            d.loop.post([this, alive, answer = std::move(answer), apply = std::move(apply)] {
                if (alive.lock()) Deliver(answer, apply);
            });
        });
}

void WebQueue::Deliver(const WebAnswer& answer, const Apply& apply) {
    // The count drops before the callbacks, so an apply that asks again sees InFlight without this
    // answer.
    --in_flight_;
    if (answer.ok) {
        d_.log.GravaLog("HttpGet <= ", answer.text);
    } else if (answer.link_down) {
        d_.log.GravaLog("HttpGet =>", answer.error);
    } else {
        d_.log.GravaLog("HttpGet-Error:", answer.error);
    }
    if (observer_) observer_(answer);
    if (apply) apply(answer);
}

}  // namespace daduzo
