#include "support/recording_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

#include "core/text.h"

namespace daduzo::testing {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding as PHP's urldecode does it: a malformed escape stays as it is.
std::string Decode(std::string_view s, bool plus_is_space) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool escape = s[i] == '%' && i + 2 < s.size();
        const int hi = escape ? HexValue(s[i + 1]) : -1;
        const int lo = escape ? HexValue(s[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += plus_is_space && s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> params;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        params.emplace_back(Decode(pair.substr(0, eq), true), Decode(value, true));
    }
    return params;
}

RecordedRequest Record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    const auto q = r.target.find('?');
    r.path = Decode(std::string_view(r.target).substr(0, q), false);
    if (q != std::string::npos) r.params = ParseQuery(std::string_view(r.target).substr(q + 1));
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    return r;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
        if (text::AsciiLower(n) == text::AsciiLower(name)) return v;
    }
    return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
        return text::AsciiLower(h.first) == text::AsciiLower(name);
    });
}

std::string RecordedRequest::Param(const std::string& name) const {
    for (const auto& [n, v] : params) {
        if (n == name) return v;
    }
    return {};
}

std::size_t RecordedRequest::ParamCount(const std::string& name) const {
    return std::count_if(params.begin(), params.end(),
                         [&](const auto& p) { return p.first == name; });
}

HttpReply HttpReply::Hang() {
    HttpReply r;
    r.mode = Mode::kHang;
    return r;
}

HttpReply HttpReply::Drip(std::string body, std::chrono::milliseconds interval) {
    HttpReply r = Ok(std::move(body));
    r.mode = Mode::kDrip;
    r.drip_interval = interval;
    return r;
}

HttpReply HttpReply::CloseMidBody(std::string body, std::size_t close_after) {
    HttpReply r = Ok(std::move(body));
    r.mode = Mode::kCloseMidBody;
    r.close_after = std::min(close_after, r.body.size());
    return r;
}

RecordingHttpServer::RecordingHttpServer() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest request = Record(req);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed_.notify_all();
        Serve(Route(request), res);
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Delete(".*", handle);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("RecordingHttpServer: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("RecordingHttpServer: accept loop did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RecordingHttpServer::~RecordingHttpServer() {
    Stop();
}

std::string RecordingHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RecordingHttpServer::Answer(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    table_[path] = std::move(reply);
}

void RecordingHttpServer::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> RecordingHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RecordingHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool RecordingHttpServer::WaitForRequests(std::size_t count,
                                          std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void RecordingHttpServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

HttpReply RecordingHttpServer::Route(const RecordedRequest& request) const {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (auto it = table_.find(request.path); it != table_.end()) return it->second;
        handler = handler_;
    }
    // Called without the lock, so a handler may use the server itself.
    if (handler) return handler(request);
    return HttpReply::Status(404, "not found");
}

bool RecordingHttpServer::PauseUnlessStopping(std::chrono::milliseconds d) const {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, d, [&] { return stopping_; });
}

void RecordingHttpServer::Serve(const HttpReply& reply, httplib::Response& res) {
    res.status = reply.status;
    const auto body = std::make_shared<const std::string>(reply.body);
    switch (reply.mode) {
        case HttpReply::Mode::kAnswer:
            res.set_content(reply.body, reply.content_type.c_str());
            break;
        case HttpReply::Mode::kHang: {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_; });
            res.status = 503;
            break;
        }
        case HttpReply::Mode::kDrip:
            res.set_content_provider(body->size(), reply.content_type,
                                     [this, body, interval = reply.drip_interval](
                                         std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0 && !PauseUnlessStopping(interval))
                                             return false;
                                         return sink.write(body->data() + offset, 1);
                                     });
            break;
        case HttpReply::Mode::kCloseMidBody:
            // Returning false from the provider makes the server drop the connection.
            res.set_content_provider(body->size(), reply.content_type,
                                     [body, close_after = reply.close_after](
                                         std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset >= close_after) return false;
                                         return sink.write(body->data() + offset,
                                                           close_after - offset);
                                     });
            break;
    }
}

}  // namespace daduzo::testing
