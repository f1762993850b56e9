/*
 * Keeps the desk's broker connection on a worker thread of its own: Connect, Close and
 * SetSubjects, called from the user-interface thread, bump or read the session counter and post
 * tasks that Run executes one at a time. DoConnect builds the library options, connects,
 * subscribes and flushes, then reports through the handlers; DoClose tears the current connection
 * down. Library callbacks find their Connection through a numeric id in a global registry and take
 * its mutex, so news after a close is dropped and a repeated disconnect is told once. Every report
 * carries its connection's session so the receiver can ignore an older connection's news.
 */
#include "ami/nats_link.h"

#include <nats/nats.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

#include "ami/bridge_status.h"
#include "ami/nats_client.h"
#include "ami/seen_events.h"

namespace daduzo {

namespace {

// Between two attempts of the library's reconnection, which goes through the
// whole list of servers at each round.
constexpr std::chrono::milliseconds kReconnectWait{250};

}  // namespace

// One per connection made; current_ owns it, the registry only points at it weakly, and callbacks
// borrow it while they run.
struct NatsLink::Connection {
    NatsLink* link = nullptr;
    std::uint64_t session = 0;
    std::uint64_t id = 0;
    natsConnection* nc = nullptr;                   // worker thread only
    std::map<std::string, natsSubscription*> subs;  // worker thread only

    std::mutex mutex;  // held by every callback, so closing waits for them
    // Cleared by DoClose under `mutex`; from then on every callback returns without reporting.
    bool live = true;
    bool down = false;    // disconnected; the library is reconnecting
    bool closed = false;  // the library gave up
    // Filters copies of one bridge event that arrive under several subjects.
    SeenEvents seen;
};

namespace {

// The client library calls back with a plain pointer; a callback that comes
// late (after the connection was closed) must find nothing rather than freed
// memory, so it carries an id looked up here.
std::mutex registry_mutex;
// Weak entries: the registry never keeps a Connection alive. Ids start at 1 and only grow, so an
// old id is never reused.
std::unordered_map<std::uint64_t, std::weak_ptr<NatsLink::Connection>> registry;
std::uint64_t next_id = 1;

// `closure` is the id cast to a pointer, never an address; an unknown or expired id gives null.
std::shared_ptr<NatsLink::Connection> Find(void* closure) {
    std::lock_guard lock(registry_mutex);
    const auto it = registry.find(reinterpret_cast<std::uintptr_t>(closure));
    return it == registry.end() ? nullptr : it->second.lock();
}

void* Register(const std::shared_ptr<NatsLink::Connection>& c) {
    std::lock_guard lock(registry_mutex);
    c->id = next_id++;
    registry[c->id] = c;
    // The id itself, disguised as the library's closure pointer.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(c->id));
}

void Unregister(const NatsLink::Connection& c) {
    std::lock_guard lock(registry_mutex);
    registry.erase(c.id);
}

std::string ConnectionError(natsConnection* nc, const char* fallback) {
    const char* text = nullptr;
    natsConnection_GetLastError(nc, &text);
    return text != nullptr && *text != '\0' ? text : fallback;
}

// The message is destroyed whether or not its connection still exists.
void OnMessage(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    if (const auto c = Find(closure)) {
        const char* boot = nullptr;
        const char* seq = nullptr;
        // A missing header leaves null, and Deliver then skips the duplicate check.
        if (natsMsgHeader_Get(msg, "Daduzo-Bridge", &boot) != NATS_OK) boot = nullptr;
        if (natsMsgHeader_Get(msg, "Daduzo-Seq", &seq) != NATS_OK) seq = nullptr;
        c->link->Deliver(*c, natsMsg_GetSubject(msg), natsMsg_GetData(msg),
                         natsMsg_GetDataLength(msg), boot, seq);
    }
    natsMsg_Destroy(msg);
}

void OnDisconnected(natsConnection* nc, void* closure) {
    if (const auto c = Find(closure)) {
        c->link->Disconnected(*c, ConnectionError(nc, "Conexão com o broker perdida"));
    }
}

void OnReconnected(natsConnection* nc, void* closure) {
    if (const auto c = Find(closure)) c->link->Reconnected(*c, ConnectedUrl(nc));
}

// The library gives up on a connection only when the broker refuses the user
// again while it reconnects.
void OnClosed(natsConnection* nc, void* closure) {
    if (const auto c = Find(closure)) {
        const char* text = nullptr;
        const natsStatus s = natsConnection_GetLastError(nc, &text);
        const std::string reason = text != nullptr && *text != '\0' ? text : "Conexão encerrada";
        c->link->Closed(*c, s == NATS_CONNECTION_AUTH_FAILED, reason);
    }
}

void OnError(natsConnection* nc, natsSubscription*, natsStatus err, void* closure) {
    // Only permission refusals (a subject this user may not follow) are reported; other
    // asynchronous errors are ignored here.
    if (err != NATS_NOT_PERMITTED) return;
    if (const auto c = Find(closure)) {
        c->link->Denied(*c, ConnectionError(nc, natsStatus_GetText(err)));
    }
}

}  // namespace

// The worker thread starts at once and sleeps until a task is posted.
NatsLink::NatsLink(Handlers handlers)
    : handlers_(std::move(handlers)), worker_([this] { Run(); }) {}

// Run returns on stopping_ even with tasks still queued, so they are dropped; DoClose then runs
// here, after join, with no worker left to race it.
NatsLink::~NatsLink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    DoClose();
}

void NatsLink::SetUrl(std::string url) {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
}

void NatsLink::SetUser(std::string user, std::string password) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
    password_ = std::move(password);
}

void NatsLink::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds ping) {
    std::lock_guard lock(mutex_);
    connect_timeout_ = connect;
    ping_period_ = ping;
}

// An identical list posts nothing. Without a connection the task does nothing, and the next
// DoConnect reads subjects_ itself.
void NatsLink::SetSubjects(std::vector<std::string> subjects) {
    {
        std::lock_guard lock(subjects_mutex_);
        if (subjects == subjects_) return;
        subjects_ = subjects;
    }
    Post([this, subjects = std::move(subjects)] {
        if (current_ && current_->nc != nullptr) DoSubscribe(*current_, subjects);
    });
}

std::string NatsLink::ConnectedUrl() const {
    std::lock_guard lock(url_mutex_);
    return connected_url_;
}

void NatsLink::Connect() {
    // The new session makes any DoConnect still queued for an older one return early, and marks
    // older connections' news as stale.
    const std::uint64_t session = ++session_;
    connected_ = false;
    connecting_ = true;
    reconnecting_ = false;
    Post([this, session] { DoConnect(session); });
}

// A DoConnect still running for the old session finishes without reporting (the check after the
// flush).
void NatsLink::Close() {
    ++session_;
    connected_ = false;
    connecting_ = false;
    reconnecting_ = false;
    Post([this] { DoClose(); });
}

void NatsLink::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void NatsLink::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // Tasks run with mutex_ released, so Post from the user-interface thread never waits for a
        // connect.
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void NatsLink::DoConnect(std::uint64_t session) {
    // At most one connection at a time: the previous one goes first.
    DoClose();
    // A later Connect or Close has already taken over.
    if (session != session_.load()) return;
    std::string url, user, password;
    std::chrono::milliseconds timeout, ping;
    {
        std::lock_guard lock(mutex_);
        // Copied under mutex_, as the setters may run on the user-interface thread meanwhile.
        url = url_, user = user_, password = password_;
        timeout = connect_timeout_, ping = ping_period_;
    }
    auto c = std::make_shared<Connection>();
    c->link = this;
    c->session = session;
    // Registered before the options so that every callback can carry its id.
    void* closure = Register(c);

    std::vector<std::string> servers;
    try {
        servers = ParseServerList(url);
    } catch (const std::invalid_argument& e) {
        Unregister(*c);
        if (session != session_.load()) return;
        // Only the current session's flags are touched; a superseded attempt reports nothing.
        connecting_ = false;
        handlers_.connect_failed(session, e.what());
        return;
    }
    natsOptions* opts = nullptr;
    natsStatus s = natsOptions_Create(&opts);
    if (s == NATS_OK) s = UseServers(opts, servers);
    if (s == NATS_OK && !user.empty()) {
        s = natsOptions_SetUserInfo(opts, user.c_str(), password.c_str());
    }
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, timeout.count());
    if (s == NATS_OK) s = natsOptions_SetPingInterval(opts, ping.count());
    // Two pings unanswered and the library counts the server as gone.
    if (s == NATS_OK) s = natsOptions_SetMaxPingsOut(opts, 2);
    // Once connected, the library moves to another node as soon as one goes
    // away (any node of the cluster: the listed ones and those the broker
    // announces) and keeps trying for as long as the link is open; the data
    // module shows the link down meanwhile.
    if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
    if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, kReconnectWait.count());
    // One delivery thread for all our subscriptions: the events of different
    // subjects keep the order the bridge published them in.
    if (s == NATS_OK) s = natsOptions_UseGlobalMessageDelivery(opts, true);
    if (s == NATS_OK) s = natsOptions_SetDisconnectedCB(opts, OnDisconnected, closure);
    if (s == NATS_OK) s = natsOptions_SetReconnectedCB(opts, OnReconnected, closure);
    if (s == NATS_OK) s = natsOptions_SetClosedCB(opts, OnClosed, closure);
    if (s == NATS_OK) s = natsOptions_SetErrorHandler(opts, OnError, closure);
    natsConnection* nc = nullptr;
    if (s == NATS_OK) s = natsConnection_Connect(&nc, opts);
    // Read at once: the library's last error belongs to this thread and a later call may replace
    // it.
    std::string reason = s == NATS_OK ? "" : LastErrorText(s);
    natsOptions_Destroy(opts);
    // A failed connect drops its registry entry; `c` itself goes when this function returns.
    if (s != NATS_OK) Unregister(*c);

    if (s == NATS_OK) {
        c->nc = nc;
        // Set before the flush so that DoClose can tidy up this connection if the session moves
        // on.
        current_ = c;
        std::vector<std::string> subjects;
        {
            std::lock_guard lock(subjects_mutex_);
            subjects = subjects_;
        }
        DoSubscribe(*c, subjects);
        // The broker has seen the subscriptions once it answers this.
        s = natsConnection_FlushTimeout(nc, timeout.count());
        if (s != NATS_OK) reason = LastErrorText(s);
    }
    if (session != session_.load()) return;  // closed meanwhile; DoClose tidies up
    connecting_ = false;
    if (s == NATS_OK) {
        {
            std::lock_guard lock(url_mutex_);
            connected_url_ = daduzo::ConnectedUrl(nc);
        }
        connected_ = true;
        handlers_.connected(session);
    } else if (s == NATS_CONNECTION_AUTH_FAILED) {
        DoClose();
        handlers_.refused(session, reason);
    } else {
        DoClose();
        handlers_.connect_failed(session, reason);
    }
}

void NatsLink::DoSubscribe(Connection& c, const std::vector<std::string>& subjects) {
    // Rebuilt from the id in the same way Register built it.
    void* closure = reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.id));
    for (const std::string& subject : subjects) {
        // New subjects are added first, then dropped ones unsubscribed; a subscribe that fails
        // leaves the subject out of subs, so a later call with it tries again.
        if (c.subs.contains(subject)) continue;
        natsSubscription* sub = nullptr;
        if (natsConnection_Subscribe(&sub, c.nc, subject.c_str(), OnMessage, closure) == NATS_OK) {
            c.subs[subject] = sub;
        }
    }
    for (auto it = c.subs.begin(); it != c.subs.end();) {
        if (std::find(subjects.begin(), subjects.end(), it->first) != subjects.end()) {
            ++it;
            continue;
        }
        natsSubscription_Unsubscribe(it->second);
        natsSubscription_Destroy(it->second);
        // erase returns the next entry, which keeps the loop valid.
        it = c.subs.erase(it);
    }
}

void NatsLink::DoClose() {
    // Moved out, so current_ is null afterwards and a second call returns at once.
    const std::shared_ptr<Connection> c = std::move(current_);
    if (!c) return;
    {
        std::lock_guard lock(c->mutex);
        // Taking the mutex waits for any callback in progress; later ones see live false.
        c->live = false;
    }
    Unregister(*c);
    // Subscriptions go before the connection they belong to.
    for (auto& [subject, sub] : c->subs) natsSubscription_Destroy(sub);
    c->subs.clear();
    natsConnection_Destroy(c->nc);
}

void NatsLink::Deliver(Connection& c, std::string_view subject, const char* data, int length,
                       const char* boot, const char* seq) {
    std::lock_guard lock(c.mutex);
    if (!c.live) return;
    std::string body(data, static_cast<std::size_t>(length));
    // Bridge status skips the duplicate check; the Daduzo-Bridge header becomes the run, empty
    // when absent.
    if (subject == kBridgeSubject) {
        if (handlers_.status)
            handlers_.status(c.session, boot != nullptr ? boot : "", std::move(body));
        return;
    }
    if (boot != nullptr && seq != nullptr) {
        std::uint64_t n = 0;
        // An unreadable number leaves n at 0. Example: one event published under two subjects with
        // the same bridge header and seq reaches the handler only once.
        std::from_chars(seq, seq + std::char_traits<char>::length(seq), n);
        if (!c.seen.First(boot, n)) return;  // a copy under another subject
    }
    handlers_.received(c.session, std::move(body));
}

void NatsLink::Disconnected(Connection& c, const std::string& reason) {
    std::lock_guard lock(c.mutex);
    // Told once per outage: `down` stays set until Reconnected clears it.
    if (!c.live || c.down || c.closed) return;
    c.down = true;
    // The shared flags follow only the current session; the handler is still called and the
    // receiver filters by session.
    if (c.session == session_.load()) {
        connected_ = false;
        reconnecting_ = true;
    }
    if (handlers_.disconnected) handlers_.disconnected(c.session, reason);
}

void NatsLink::Reconnected(Connection& c, const std::string& url) {
    std::lock_guard lock(c.mutex);
    // After the library has given up, a late reconnect is not reported.
    if (!c.live || c.closed) return;
    c.down = false;
    if (c.session == session_.load()) {
        {
            std::lock_guard url_lock(url_mutex_);
            connected_url_ = url;
        }
        reconnecting_ = false;
        connected_ = true;
    }
    if (handlers_.reconnected) handlers_.reconnected(c.session);
}

void NatsLink::Closed(Connection& c, bool refused, const std::string& reason) {
    std::lock_guard lock(c.mutex);
    if (!c.live || c.closed) return;
    c.closed = true;
    if (c.session == session_.load()) {
        connected_ = false;
        reconnecting_ = false;
    }
    // Refused when the broker rejected the user again while reconnecting, otherwise reported as
    // lost.
    if (refused) {
        handlers_.refused(c.session, reason);
    } else {
        handlers_.lost(c.session, reason);
    }
}

void NatsLink::Denied(Connection& c, const std::string& reason) {
    std::lock_guard lock(c.mutex);
    // The denied handler is optional, as are disconnected and reconnected.
    if (c.live && !c.closed && handlers_.denied) handlers_.denied(c.session, reason);
}

}  // namespace daduzo
