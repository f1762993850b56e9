#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/allow_list.h"
#include "service/call_centre_scripts.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// The HTTP side of daduzo-server: the thirteen scripts under kScriptBase, for
// the desk networks only. A request from elsewhere is refused (403) before
// anything else is read from it; then the query is decoded and the script runs
// (`scripts` checks every value). Bounded: a fixed pool of request threads, a
// bounded queue, time-outs, and limits on the request line and headers.
//
// Start and Stop from the owner's thread; `scripts` and `log` are called on the
// request threads, several at once.
namespace daduzo::server {

class WebFront {
  public:
    struct Limits {
        std::size_t threads = 16;
        std::size_t queued = 256;
        std::chrono::seconds read_timeout{5};
        std::chrono::seconds write_timeout{5};
        std::size_t max_target = 2048;  // the desk's longest request is a few hundred bytes
    };
    struct Deps {
        service::CallCentreScripts& scripts;
        AllowList allow;
        // Commands, refusals and failures, one line each; never a query's values.
        std::function<void(const std::string&)> log;
        Limits limits{};
    };
    explicit WebFront(Deps deps);
    ~WebFront();
    WebFront(const WebFront&) = delete;
    WebFront& operator=(const WebFront&) = delete;

    // Port 0 picks a free one. Throws std::runtime_error saying why it cannot
    // listen (in use, a port below 1024 without the capability, no such address).
    void Start(const std::string& host, std::uint16_t port);
    void Stop();
    std::uint16_t port() const { return port_; }

  private:
    bool Admit(const httplib::Request& req, httplib::Response& res);
    void Serve(const httplib::Request& req, httplib::Response& res);
    void Log(const httplib::Request& req, const std::string& script, int status,
             const std::string& body);

    Deps deps_;
    std::unique_ptr<httplib::Server> http_;
    int listen_socket_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace daduzo::server
