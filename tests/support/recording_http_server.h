#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace daduzo::testing {

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string version;  // "HTTP/1.1"
    std::string target;   // the request target exactly as sent on the wire: "/a/b.php?x=%2A"
    std::string path;     // the target's path, percent-decoded: "/a/b.php"
    // Header names as sent; look them up with Header(), which ignores case.
    std::vector<std::pair<std::string, std::string>> headers;
    // The query read the way the web service's PHP reads it: split at "&" and
    // "=", then percent-decoded, "+" becoming a space. Repeated names repeat.
    std::vector<std::pair<std::string, std::string>> params;
    std::string body;  // as many bytes as Content-Length said; GETs have none

    // First value of a header (name compared ignoring case); empty if absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // First value of a query parameter; empty if absent.
    std::string Param(const std::string& name) const;
    std::size_t ParamCount(const std::string& name) const;
};

// What the server does with a request.
struct HttpReply {
    enum class Mode {
        kAnswer,        // status and body at once
        kHang,          // never answer; the connection stays open until the server stops
        kDrip,          // status and headers, then the body one byte per drip_interval
        kCloseMidBody,  // announce the whole body's length, send close_after bytes, close
    };

    int status = 200;
    std::string body;  // bytes, sent as they are
    std::string content_type = "text/html";
    Mode mode = Mode::kAnswer;
    bool chunked = false;  // kAnswer only: send the body chunked, without a length
    std::chrono::milliseconds drip_interval{50};
    std::size_t close_after = 0;

    static HttpReply Ok(std::string body) { return {200, std::move(body)}; }
    static HttpReply Status(int status, std::string body = {}) { return {status, std::move(body)}; }
    static HttpReply Hang();
    static HttpReply Drip(std::string body, std::chrono::milliseconds interval);
    static HttpReply CloseMidBody(std::string body, std::size_t close_after);
};

// A real HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests that
// must see exactly what went on the wire. It accepts any request target, as a
// web server in front of PHP does, and records every request before answering
// (so a request it hangs on is recorded too). It answers from a table of
// paths, then from a handler, else with 404, and closes the connection after
// each answer.
//
//     RecordingHttpServer server;                   // listening when constructed
//     server.Answer("/x/cxGetAtendInfo.php", HttpReply::Ok("Bina!123"));
//     ... request server.Url("/x/cxGetAtendInfo.php") ...
//     EXPECT_EQ(server.Requests().at(0).target, "/x/cxGetAtendInfo.php?ramal=1001");
//
// Every member is thread-safe. The server runs on one thread of its own, which
// also calls the handler: a handler must answer at once (to keep a client
// waiting, return HttpReply::Hang()). The destructor (or Stop) drops every
// open connection, hanging ones included.
class RecordingHttpServer {
  public:
    using Handler = std::function<HttpReply(const RecordedRequest&)>;

    // Listens on `address` (a loopback address: tests that run a server of
    // their own beside it give both the same one).
    explicit RecordingHttpServer(const std::string& address = "127.0.0.1");
    ~RecordingHttpServer();
    RecordingHttpServer(const RecordingHttpServer&) = delete;
    RecordingHttpServer& operator=(const RecordingHttpServer&) = delete;

    int port() const { return port_; }
    const std::string& address() const { return address_; }
    // "http://<address>:<port>" followed by `path`.
    std::string Url(const std::string& path = "") const;

    // Answers requests whose decoded path is `path` (the query is not part of it).
    void Answer(const std::string& path, HttpReply reply);
    // Drops the table entry for `path`: the handler answers it again.
    void Forget(const std::string& path);
    // Answers the requests that no table entry matches.
    void SetHandler(Handler handler);

    // Every request received so far, in arrival order.
    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    // Forgets the requests received so far.
    void Clear();
    // Waits (real time, bounded) until at least `count` requests have arrived.
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Stops listening and closes every connection. Idempotent.
    void Stop();

  private:
    class Connection;
    struct Io;

    void Accept();
    void Received(RecordedRequest request, const std::shared_ptr<Connection>& connection);
    HttpReply Route(const RecordedRequest& request) const;

    std::unique_ptr<Io> io_;
    std::thread thread_;
    std::string address_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    bool stopped_ = false;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, HttpReply> table_;
    Handler handler_;
};

}  // namespace daduzo::testing
