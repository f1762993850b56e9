/*
 * Publishes AMI events to a NATS broker through the C client. The constructor parses the server
 * list and registers per-object callbacks under a numeric id. Connect makes one direct attempt
 * and, if no server took it, a second one in which the library keeps retrying in the background.
 * Each message carries the run's random id and, for events, a sequence number shared by every
 * subject of that event. The connection pointer is swapped by Connect and Drop under nc_mutex_,
 * and status queries read it under that mutex.
 */
#include "bridge/nats_publisher.h"

#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include "ami/nats_client.h"

namespace daduzo {

// These are copies of the publisher's news functions, so they can outlive it inside the registry.
// connected_once is atomic because both library callback threads and Connect set it.
struct NatsPublisher::Callbacks {
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> closed;
    std::atomic<bool> connected_once{false};
};

namespace {

// Makes 16 hex digits from one 64-bit draw, low nibble first; a draw ending in 0xa starts with
// 'a'. Two random_device values mixed with the clock keep two runs apart even where random_device
// repeats itself.
std::string NewBootId() {
    std::random_device device;
    std::mt19937_64 gen(
        (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    std::uint64_t v = gen();
    for (int i = 0; i < 16; ++i, v >>= 4) id += kHex[v & 15];
    return id;
}

using Callbacks = NatsPublisher::Callbacks;

// The library runs the connection's callbacks on a thread of its own, some of
// them after the connection is destroyed: they find ours through an id, which
// the destructor withdraws first.
std::mutex callbacks_mutex;
// Entries are held as shared_ptr, so a callback keeps its copy usable while it runs, even if the
// destructor erases the entry meanwhile.
std::unordered_map<std::uintptr_t, std::shared_ptr<Callbacks>> callbacks;
// The id only grows, so a late callback of a destroyed publisher finds nothing rather than a newer
// publisher's entry.
std::uintptr_t next_id = 1;

std::shared_ptr<Callbacks> Find(void* closure) {
    std::lock_guard lock(callbacks_mutex);
    // The closure is the id cast to a pointer, not an address, so it is turned back into a number
    // for the lookup.
    const auto it = callbacks.find(reinterpret_cast<std::uintptr_t>(closure));
    return it == callbacks.end() ? nullptr : it->second;
}

// Builds lines such as "broker conectado (URL): error". The URL and the error text are added only
// when non-empty.
void Tell(natsConnection* nc, void* closure, const char* what) {
    const auto found = Find(closure);
    if (!found || !found->log) return;
    std::string news = what;
    if (const std::string url = ConnectedUrl(nc); !url.empty()) news += " (" + url + ")";
    const char* error = nullptr;
    natsConnection_GetLastError(nc, &error);
    if (error != nullptr && *error != '\0') news += std::string(": ") + error;
    found->log(news);
}

void OnDisconnected(natsConnection* nc, void* closure) {
    Tell(nc, closure, "broker perdido; reconectando");
}
// This is registered both as the retrying connect callback and as the reconnect callback, so
// either path marks the link as having been made.
void OnConnected(natsConnection* nc, void* closure) {
    if (const auto found = Find(closure)) found->connected_once = true;
    Tell(nc, closure, "broker conectado");
}
void OnError(natsConnection* nc, natsSubscription*, natsStatus err, void* closure) {
    // A refusal while reconnecting is told by the close that follows.
    if (err != NATS_CONNECTION_AUTH_FAILED) Tell(nc, closure, natsStatus_GetText(err));
}
void OnClosed(natsConnection* nc, void* closure) {
    const auto found = Find(closure);
    if (!found || !found->closed) return;
    const char* error = nullptr;
    natsConnection_GetLastError(nc, &error);
    // The library's last error is forwarded when there is one, otherwise a fixed reason.
    found->closed(error != nullptr && *error != '\0' ? error : "connection closed");
}

}  // namespace

// ParseServerList throws before anything is registered, so a bad address leaves no registry entry
// behind.
NatsPublisher::NatsPublisher(Options options)
    : options_(std::move(options)), servers_(ParseServerList(options_.url)), boot_(NewBootId()) {
    auto own = std::make_shared<Callbacks>();
    own->log = options_.log;
    own->closed = options_.closed;
    std::lock_guard lock(callbacks_mutex);
    log_id_ = next_id++;
    callbacks[log_id_] = own;
    callbacks_ = std::move(own);
}

// Withdrawing the id first means callbacks fired while flushing or destroying find nothing to
// call.
NatsPublisher::~NatsPublisher() {
    {
        std::lock_guard lock(callbacks_mutex);
        callbacks.erase(log_id_);
    }
    // The flush is tried only when connected, and gives up after 300 ms.
    if (connected()) natsConnection_FlushTimeout(nc_, 300);
    Drop();
}

// `s` keeps the first failing status, and every later setting is skipped once one fails.
// Reconnects are unlimited, 500 ms apart, with a 64 MiB buffer. A ping goes out every 10 s, and
// two unanswered pings drop the link.
natsConnection* NatsPublisher::Open(bool retry, int* status, std::string* reason) {
    void* closure = reinterpret_cast<void*>(log_id_);
    natsOptions* opts = nullptr;
    natsStatus s = natsOptions_Create(&opts);
    if (s == NATS_OK) s = UseServers(opts, servers_);
    if (s == NATS_OK && !options_.user.empty()) {
        s = natsOptions_SetUserInfo(opts, options_.user.c_str(), options_.password.c_str());
    }
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, options_.timeout.count());
    if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
    if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, 500);
    if (s == NATS_OK) s = natsOptions_SetReconnectBufSize(opts, 64 * 1024 * 1024);
    if (s == NATS_OK) s = natsOptions_SetPingInterval(opts, 10000);
    if (s == NATS_OK) s = natsOptions_SetMaxPingsOut(opts, 2);
    // With a connected callback the library tries in the background and the
    // call returns at once.
    if (s == NATS_OK && retry)
        s = natsOptions_SetRetryOnFailedConnect(opts, true, OnConnected, closure);
    if (s == NATS_OK) s = natsOptions_SetDisconnectedCB(opts, OnDisconnected, closure);
    if (s == NATS_OK) s = natsOptions_SetReconnectedCB(opts, OnConnected, closure);
    if (s == NATS_OK) s = natsOptions_SetClosedCB(opts, OnClosed, closure);
    if (s == NATS_OK) s = natsOptions_SetErrorHandler(opts, OnError, closure);
    natsConnection* nc = nullptr;
    if (s == NATS_OK) s = natsConnection_Connect(&nc, opts);
    // NATS_NOT_YET_CONNECTED is not a failure: in retry mode it comes with a live handle that
    // keeps trying.
    if (s != NATS_OK && s != NATS_NOT_YET_CONNECTED && reason != nullptr)
        *reason = LastErrorText(s);
    natsOptions_Destroy(opts);
    *status = s;
    return s == NATS_OK || s == NATS_NOT_YET_CONNECTED ? nc : nullptr;
}

// Drop runs first, so a connection the library gave up is destroyed before a new one is opened. A
// refused user ends with kRefused and no second attempt. Any other failure reopens in retry mode,
// and a NATS_OK there means a server took it meanwhile.
NatsPublisher::Outcome NatsPublisher::Connect(std::string* reason) {
    Drop();
    std::string why;
    int status = NATS_OK;
    natsConnection* nc = Open(false, &status, &why);
    Outcome outcome = Outcome::kConnected;
    if (nc == nullptr && status == NATS_CONNECTION_AUTH_FAILED) {
        outcome = Outcome::kRefused;
    } else if (nc == nullptr) {
        // Asked once more with the library's retrying, which says nothing of
        // why a server did not take it: that came from the first attempt.
        outcome = Outcome::kRetrying;
        nc = Open(true, &status, nullptr);
        if (status == NATS_OK) outcome = Outcome::kConnected;
    }
    if (reason != nullptr) *reason = why;
    // A direct connect fires no connected callback (OnConnected is only registered for retrying
    // and reconnects), so the flag is set here.
    if (outcome == Outcome::kConnected) callbacks_->connected_once = true;
    std::lock_guard lock(nc_mutex_);
    nc_ = nc;
    return outcome;
}

// The pointer is taken under the lock, but the connection is destroyed outside it, so the lock is
// not held while the library closes the link.
void NatsPublisher::Drop() {
    natsConnection* nc = nullptr;
    {
        std::lock_guard lock(nc_mutex_);
        std::swap(nc, nc_);
    }
    natsConnection_Destroy(nc);
}

bool NatsPublisher::Send(const std::string& subject, std::string_view body, const char* seq) {
    // nc_ is read without the lock because it is written only on the publishing thread, which is
    // the thread calling this.
    if (nc_ == nullptr) return false;
    natsMsg* msg = nullptr;
    natsStatus s =
        natsMsg_Create(&msg, subject.c_str(), nullptr, body.data(), static_cast<int>(body.size()));
    if (s == NATS_OK) s = natsMsgHeader_Set(msg, "Daduzo-Bridge", boot_.c_str());
    if (s == NATS_OK && seq != nullptr) s = natsMsgHeader_Set(msg, "Daduzo-Seq", seq);
    if (s == NATS_OK) s = natsConnection_PublishMsg(nc_, msg);
    natsMsg_Destroy(msg);
    return s == NATS_OK;
}

// The number is drawn once per event, so the same event sent to two subjects carries Daduzo-Seq
// "1" under both. It advances even when every send fails. Writing `Send(...) && ok` makes every
// subject be tried after a failure.
bool NatsPublisher::Publish(const std::vector<std::string>& subjects, std::string_view body) {
    const std::string seq = std::to_string(++seq_);
    bool ok = true;
    for (const std::string& subject : subjects) ok = Send(subject, body, seq.c_str()) && ok;
    return ok;
}

// News carries no Daduzo-Seq and leaves seq_ unchanged.
bool NatsPublisher::PublishNews(const std::string& subject, std::string_view body) {
    return Send(subject, body, nullptr);
}

bool NatsPublisher::EverConnected() const {
    return callbacks_->connected_once.load();
}

bool NatsPublisher::connected() const {
    std::lock_guard lock(nc_mutex_);
    // Only the CONNECTED status counts, so a link that is reconnecting reads as not connected.
    return nc_ != nullptr && natsConnection_Status(nc_) == NATS_CONN_STATUS_CONNECTED;
}

std::string NatsPublisher::ConnectedUrl() const {
    std::lock_guard lock(nc_mutex_);
    return nc_ != nullptr ? daduzo::ConnectedUrl(nc_) : std::string();
}

}  // namespace daduzo
