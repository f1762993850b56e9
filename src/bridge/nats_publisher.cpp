#include "bridge/nats_publisher.h"

#include <nats/nats.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <unordered_map>

namespace daduzo {

namespace {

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

using Log = std::function<void(const std::string&)>;

// The library runs the connection's callbacks on a thread of its own, some of
// them after the connection is destroyed: they find the log through an id,
// which the destructor withdraws first.
std::mutex logs_mutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<const Log>> logs;
std::uintptr_t next_log = 1;

std::shared_ptr<const Log> FindLog(void* closure) {
    std::lock_guard lock(logs_mutex);
    const auto it = logs.find(reinterpret_cast<std::uintptr_t>(closure));
    return it == logs.end() ? nullptr : it->second;
}

void Tell(natsConnection* nc, void* closure, const char* what) {
    const auto log = FindLog(closure);
    if (!log || !*log) return;
    const char* url = nullptr;
    char buffer[256] = "";
    if (natsConnection_GetConnectedUrl(nc, buffer, sizeof buffer) == NATS_OK && buffer[0] != 0) {
        url = buffer;
    }
    std::string news = what;
    if (url != nullptr) news += std::string(" (") + url + ")";
    const char* error = nullptr;
    natsConnection_GetLastError(nc, &error);
    if (error != nullptr && *error != '\0') news += std::string(": ") + error;
    (*log)(news);
}

void OnDisconnected(natsConnection* nc, void* closure) {
    Tell(nc, closure, "broker perdido; reconectando");
}
void OnReconnected(natsConnection* nc, void* closure) {
    Tell(nc, closure, "broker conectado");
}
void OnError(natsConnection* nc, natsSubscription*, natsStatus err, void* closure) {
    Tell(nc, closure, natsStatus_GetText(err));
}

void Check(natsStatus s, const char* what) {
    if (s == NATS_OK) return;
    natsStatus last = NATS_OK;
    const char* text = nats_GetLastError(&last);
    throw std::runtime_error(std::string(what) + ": " +
                             (text != nullptr && *text ? text : natsStatus_GetText(s)));
}

}  // namespace

NatsPublisher::NatsPublisher(Options options) : options_(std::move(options)), boot_(NewBootId()) {
    {
        std::lock_guard lock(logs_mutex);
        log_id_ = next_log++;
        logs[log_id_] = std::make_shared<const Log>(options_.log);
    }
    void* closure = reinterpret_cast<void*>(log_id_);
    natsOptions* opts = nullptr;
    Check(natsOptions_Create(&opts), "NATS");
    struct Free {
        natsOptions* o;
        ~Free() { natsOptions_Destroy(o); }
    } free_opts{opts};
    Check(natsOptions_SetURL(opts, options_.url.c_str()), "NATS URL");
    if (!options_.user.empty()) {
        Check(natsOptions_SetUserInfo(opts, options_.user.c_str(), options_.password.c_str()),
              "NATS user");
    }
    Check(natsOptions_SetTimeout(opts, 2000), "NATS");
    Check(natsOptions_SetMaxReconnect(opts, -1), "NATS");
    Check(natsOptions_SetReconnectWait(opts, 500), "NATS");
    Check(natsOptions_SetReconnectBufSize(opts, 64 * 1024 * 1024), "NATS");
    Check(natsOptions_SetPingInterval(opts, 10000), "NATS");
    Check(natsOptions_SetMaxPingsOut(opts, 2), "NATS");
    Check(natsOptions_SetRetryOnFailedConnect(opts, true, nullptr, nullptr), "NATS");
    Check(natsOptions_SetDisconnectedCB(opts, OnDisconnected, closure), "NATS");
    Check(natsOptions_SetReconnectedCB(opts, OnReconnected, closure), "NATS");
    Check(natsOptions_SetErrorHandler(opts, OnError, closure), "NATS");
    const natsStatus s = natsConnection_Connect(&nc_, opts);
    // Not yet connected: the library goes on trying in the background.
    if (s != NATS_NOT_YET_CONNECTED) Check(s, "NATS connect");
    if (s == NATS_OK && options_.log) options_.log("broker conectado (" + options_.url + ")");
}

NatsPublisher::~NatsPublisher() {
    {
        std::lock_guard lock(logs_mutex);
        logs.erase(log_id_);
    }
    if (nc_ == nullptr) return;
    natsConnection_FlushTimeout(nc_, 1000);
    natsConnection_Destroy(nc_);
}

bool NatsPublisher::Publish(const std::vector<std::string>& subjects, std::string_view body) {
    const std::string seq = std::to_string(++seq_);
    bool ok = true;
    for (const std::string& subject : subjects) {
        natsMsg* msg = nullptr;
        natsStatus s = natsMsg_Create(&msg, subject.c_str(), nullptr, body.data(),
                                      static_cast<int>(body.size()));
        if (s == NATS_OK) s = natsMsgHeader_Set(msg, "Daduzo-Bridge", boot_.c_str());
        if (s == NATS_OK) s = natsMsgHeader_Set(msg, "Daduzo-Seq", seq.c_str());
        if (s == NATS_OK) s = natsConnection_PublishMsg(nc_, msg);
        natsMsg_Destroy(msg);
        ok = ok && s == NATS_OK;
    }
    return ok;
}

bool NatsPublisher::connected() const {
    return natsConnection_Status(nc_) == NATS_CONN_STATUS_CONNECTED;
}

}  // namespace daduzo
