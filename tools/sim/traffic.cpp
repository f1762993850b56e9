/*
 * Keeps the model moving on the io_context with three timer chains: a one-second tick, randomly
 * spaced callers and background noise events. Start arms all three and Stop cancels them. Each
 * handler returns when its wait reports an error, which includes the operation_aborted that cancel
 * produces, so a cancel ends that chain instead of rescheduling it. The noise chain builds up
 * fractional credit every 20 ms, so rates below one event per period still come out right on
 * average.
 */
#include "traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ami_events.h"

namespace daduzo::sim {

namespace {

// At 120 events per second each period adds 2.4 credit, so two events go out and 0.4 carries over.
constexpr auto kNoisePeriod = std::chrono::milliseconds(20);

}  // namespace

Traffic::Traffic(asio::io_context& io, CallCentre& centre, SimRandom& random, EventSink noise_sink)
    : centre_(centre),
      random_(random),
      noise_sink_(std::move(noise_sink)),
      tick_timer_(io),
      call_timer_(io),
      noise_timer_(io) {}

void Traffic::Start() {
    running_ = true;
    ScheduleTick();
    ScheduleCall();
    ScheduleNoise();
}

void Traffic::Stop() {
    running_ = false;
    tick_timer_.cancel();
    call_timer_.cancel();
    noise_timer_.cancel();
}

void Traffic::SetCallInterval(int min_seconds, int max_seconds) {
    min_interval_ = min_seconds;
    // Max is raised to at least min, so (30, 10) gives a fixed 30 seconds.
    max_interval_ = std::max(min_seconds, max_seconds);
    // Cancelling drops the wait armed with the old interval; its handler sees the error and does
    // not reschedule. When stopped, only the values are stored.
    call_timer_.cancel();
    if (running_) ScheduleCall();
}

void Traffic::SetNoiseRate(double per_second) {
    noise_rate_ = per_second;
    // Credit left from the old rate is discarded so it does not leak into the new one.
    noise_credit_ = 0;
    noise_timer_.cancel();
    if (running_) ScheduleNoise();
}

void Traffic::ScheduleTick() {
    tick_timer_.expires_after(std::chrono::seconds(1));
    tick_timer_.async_wait([this](asio::error_code ec) {
        if (ec) return;
        centre_.Tick();
        ScheduleTick();
    });
}

void Traffic::ScheduleCall() {
    // A max of 0 or less (SetCallInterval(0, 0)) leaves the call timer unarmed, so no callers are
    // generated.
    if (max_interval_ <= 0) return;
    call_timer_.expires_after(std::chrono::seconds(random_.Between(min_interval_, max_interval_)));
    call_timer_.async_wait([this](asio::error_code ec) {
        if (ec) return;
        OfferRandomCall();  // a full queue refuses it, like a busy tone
        ScheduleCall();
    });
}

void Traffic::ScheduleNoise() {
    if (noise_rate_ <= 0) return;
    noise_timer_.expires_after(kNoisePeriod);
    AwaitNoise();
}

void Traffic::AwaitNoise() {
    noise_timer_.async_wait([this](asio::error_code ec) {
        if (ec) return;
        // At 10 events per second each period adds 0.2, so one event goes out every fifth period
        // and the leftover fraction stays for the next.
        noise_credit_ += noise_rate_ * std::chrono::duration<double>(kNoisePeriod).count();
        for (; noise_credit_ >= 1; noise_credit_ -= 1) noise_sink_(NoiseEvent());
        // Fixed deadlines: the time spent sending must not lower the rate asked for.
        noise_timer_.expires_at(noise_timer_.expiry() + kNoisePeriod);
        AwaitNoise();
    });
}

Outcome Traffic::OfferRandomCall(std::optional<std::string> queue,
                                 std::optional<std::string> number, std::optional<std::string> dac,
                                 int duration) {
    const auto& queues = centre_.config().queues;
    // A random queue is drawn even when `queue` is given, so the random sequence advances the same
    // way in both cases.
    const QueueConfig* chosen = &queues[random_.Between(0, static_cast<int>(queues.size()) - 1)];
    if (queue) {
        chosen = nullptr;
        for (const auto& q : queues) {
            // With duplicate names the last matching queue wins.
            if (q.name == *queue) chosen = &q;
        }
        if (!chosen) return Outcome::Error("Fila desconhecida: " + *queue);
    }
    if (!dac) {
        // A queue with no DACs offers the call with an empty DAC; otherwise one of its DACs is
        // picked at random.
        dac = chosen->dacs.empty()
                  ? ""
                  : chosen->dacs[random_.Between(0, static_cast<int>(chosen->dacs.size()) - 1)];
    }
    return centre_.OfferCall(chosen->name, number ? *number : random_.BrazilianNumber(), *dac,
                             duration);
}

// Phones 7000-7999 belong to nobody the simulator knows, so these events must
// leave every desktop quiet.
AmiMessage Traffic::NoiseEvent() {
    char name[48];
    const std::string peer = "SIP/7" + std::to_string(random_.Between(100, 999));
    // noise_seq_ is incremented first, so the first event's suffix is 10000001 and noise_sent()
    // equals the number of events made.
    std::snprintf(name, sizeof name, "%s-%08x", peer.c_str(),
                  static_cast<unsigned>(0x10000000u + ++noise_seq_));
    events::Channel c;
    c.name = name;
    // substr(4) drops "SIP/", leaving the four-digit 7xxx number.
    c.caller_num = peer.substr(4);
    c.context = "ramais";
    c.uniqueid = "1700000000." + std::to_string(noise_seq_);
    // Between(0, 3) picks one of four event kinds; 3 falls to the default case.
    switch (random_.Between(0, 3)) {
        case 0:
            return events::VarSet(c, "BRIDGEPEER", "SIP/operadora-00000001");
        case 1:
            return events::RtcpSent(c, "127.0.0.1:10001");
        case 2:
            return events::PeerStatus(peer, "Reachable");
        default:
            return events::DeviceStateChange(peer, "NOT_INUSE");
    }
}

}  // namespace daduzo::sim
