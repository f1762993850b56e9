/*
 * Runs a small HTTP/1.1 server on one asio thread that records each request and answers it from a
 * per-path table, from a handler, or with a 404. Each accepted Connection reads the head up to the
 * blank line, parses it, then reads Content-Length more bytes as the body. It then hands the
 * request to Received, which stores it under the mutex, wakes WaitForRequests and writes the
 * routed reply. A reply can be sent whole, withheld, sent one byte at a time or cut short.
 * Connections are kept alive by the set in Io and by their pending handlers until Close removes
 * them.
 */
#include "support/recording_http_server.h"

#include <algorithm>
#include <asio.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/text.h"

namespace daduzo::testing {

using asio::ip::tcp;

namespace {

// Caps on the request head and on the accepted Content-Length. A larger head fails the read and
// closes the connection, while a larger length gets a 400.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr long long kMaxBody = 1024 * 1024;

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
        // An escape needs two characters after '%'. For example, "%4" at the end or "%zz" is
        // copied through unchanged.
        const bool escape = s[i] == '%' && i + 2 < s.size();
        const int hi = escape ? HexValue(s[i + 1]) : -1;
        const int lo = escape ? HexValue(s[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            // For example, "%2F" gives hi 2 and lo 15, so the byte 47.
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
        // The last pair has no '&' after it, so the rest of the query becomes empty and the loop
        // ends.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pairs, as in "a=1&&b=2" or from a trailing '&', are skipped.
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // A name with no '=' gets an empty value. Duplicate names are all kept in order, which
        // ParamCount depends on.
        const auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        params.emplace_back(Decode(pair.substr(0, eq), true), Decode(value, true));
    }
    return params;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The request line and headers, up to the blank line; nullopt when malformed.
std::optional<RecordedRequest> ParseHead(std::string_view head) {
    RecordedRequest r;
    auto line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    // The target sits between the first and last spaces, so a line with fewer than two spaces is
    // rejected.
    const auto sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp1 == sp2) return std::nullopt;
    r.method = line.substr(0, sp1);
    r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    r.version = line.substr(sp2 + 1);
    const auto q = r.target.find('?');
    // The path keeps '+' as it is; only query names and values turn '+' into a space.
    r.path = Decode(std::string_view(r.target).substr(0, q), false);
    if (q != std::string::npos) r.params = ParseQuery(std::string_view(r.target).substr(q + 1));

    // Each pass drops the line just read together with its CRLF. The last header runs to the end
    // of head, because the caller has already cut off the final blank line.
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 2);
        line_end = head.find("\r\n");
        const std::string_view header = head.substr(0, line_end);
        const auto colon = header.find(':');
        // Lines without a colon are skipped rather than failing the request.
        if (colon == std::string_view::npos) continue;
        r.headers.emplace_back(header.substr(0, colon), Trim(header.substr(colon + 1)));
    }
    return r;
}

std::string Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string Head(const HttpReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                       "\r\nContent-Type: " + reply.content_type + "\r\n";
    // Chunked encoding is used only for full answers. Drip and cut-short replies always announce
    // the full Content-Length, so the client is promised more bytes than a cut-short reply sends.
    const bool chunked = reply.chunked && reply.mode == HttpReply::Mode::kAnswer;
    head += chunked ? "Transfer-Encoding: chunked\r\n"
                    : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    // Every reply closes the connection, so each connection serves exactly one request.
    return head + "Connection: close\r\n\r\n";
}

std::string Chunked(const std::string& body) {
    // An empty body is sent as just the terminating zero-length chunk.
    if (body.empty()) return "0\r\n\r\n";
    std::ostringstream hex;
    hex << std::hex << body.size();
    // The whole body goes out as one chunk. For example, a 26-byte body gets the size line "1a".
    return hex.str() + "\r\n" + body + "\r\n0\r\n\r\n";
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
        // Header names match without regard to ASCII case, and the first match wins. A header that
        // is not there gives an empty string, just as a missing Param does.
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

// Drip and CloseMidBody start from Ok, so they keep its status and content type and change only
// how the body is sent.
HttpReply HttpReply::Drip(std::string body, std::chrono::milliseconds interval) {
    HttpReply r = Ok(std::move(body));
    r.mode = Mode::kDrip;
    r.drip_interval = interval;
    return r;
}

HttpReply HttpReply::CloseMidBody(std::string body, std::size_t close_after) {
    HttpReply r = Ok(std::move(body));
    r.mode = Mode::kCloseMidBody;
    // The limit is clamped so that substr never reads past the body; a limit beyond the size sends
    // the whole body before closing.
    r.close_after = std::min(close_after, r.body.size());
    return r;
}

struct RecordingHttpServer::Io {
    asio::io_context context;
    tcp::acceptor acceptor{context};
    std::set<std::shared_ptr<Connection>> open;  // the server thread's only
};

// One accepted connection: reads one request, answers it, closes. Runs on the
// server thread only.
class RecordingHttpServer::Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, RecordingHttpServer& server)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {}

    void Start() {
        asio::async_read_until(socket_, asio::dynamic_buffer(in_, kMaxHead), "\r\n\r\n",
                               [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                                   // A head longer than kMaxHead, or a peer that closes first,
                                   // ends the connection here.
                                   if (ec) return self->Close();
                                   self->HeadRead(n);
                               });
    }

    void Reply(const HttpReply& reply) {
        switch (reply.mode) {
            case HttpReply::Mode::kAnswer:
                Write(Head(reply) + (reply.chunked ? Chunked(reply.body) : reply.body),
                      [this] { Close(); });
                break;
            case HttpReply::Mode::kHang:
                break;  // stays open until the server stops
            case HttpReply::Mode::kDrip:
                Write(Head(reply), [this, reply] { Drip(reply, 0); });
                break;
            case HttpReply::Mode::kCloseMidBody:
                Write(Head(reply) + reply.body.substr(0, reply.close_after), [this] { Close(); });
                break;
        }
    }

    void Close() {
        timer_.cancel();
        asio::error_code ignored;
        socket_.close(ignored);
        // Erasing from open drops the server's reference, while the shared_from_this temporary
        // keeps the object alive until this call returns.
        server_.io_->open.erase(shared_from_this());
    }

  private:
    void HeadRead(std::size_t head_size) {
        // head_size counts through the blank line, so four bytes are cut off before parsing. Any
        // bytes read past the head stay in in_ as the start of the body.
        auto request = ParseHead(std::string_view(in_).substr(0, head_size - 4));
        if (!request) return Reply(HttpReply::Status(400, "bad request line"));
        in_.erase(0, head_size);
        // A missing or non-numeric Content-Length counts as 0.
        const auto length = text::ParseWholeNumber(request->Header("Content-Length")).value_or(0);
        if (length < 0 || length > kMaxBody) return Reply(HttpReply::Status(400, "bad length"));
        // Only the body bytes not already buffered are read. For example, a length of 10 with 4
        // bytes already in in_ reads 6 more.
        const auto missing =
            static_cast<std::size_t>(length) - std::min<std::size_t>(length, in_.size());
        asio::async_read(socket_, asio::dynamic_buffer(in_), asio::transfer_exactly(missing),
                         [self = shared_from_this(), request = std::move(*request), length](
                             asio::error_code ec, std::size_t) mutable {
                             if (ec) return self->Close();
                             // Any bytes beyond length are left out of the body.
                             request.body = self->in_.substr(0, length);
                             self->server_.Received(std::move(request), self);
                         });
    }

    void Write(std::string bytes, std::function<void()> then) {
        // The bytes live in a shared_ptr held by the handler, because async_write needs the buffer
        // until it completes.
        auto data = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(socket_, asio::buffer(*data),
                          [self = shared_from_this(), data, then = std::move(then)](
                              asio::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              then();
                          });
    }

    void Drip(const HttpReply& reply, std::size_t offset) {
        // Sends one byte per write, waits drip_interval between bytes, and closes after the last
        // one. Close cancels the timer, which ends a pending wait with an error.
        if (offset == reply.body.size()) return Close();
        Write(reply.body.substr(offset, 1), [this, reply, offset] {
            timer_.expires_after(reply.drip_interval);
            timer_.async_wait([self = shared_from_this(), reply, offset](asio::error_code ec) {
                if (ec) return self->Close();
                self->Drip(reply, offset + 1);
            });
        });
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string in_;
    RecordingHttpServer& server_;
};

RecordingHttpServer::RecordingHttpServer(const std::string& address)
    : io_(std::make_unique<Io>()), address_(address) {
    // Port 0 lets the system pick a free port, which is read back into port_ after listen.
    const tcp::endpoint local(asio::ip::make_address(address), 0);
    io_->acceptor.open(local.protocol());
    io_->acceptor.bind(local);
    io_->acceptor.listen();
    port_ = io_->acceptor.local_endpoint().port();
    // The first accept is queued before the thread starts, so run() has work to do and does not
    // return at once.
    Accept();
    thread_ = std::thread([this] { io_->context.run(); });
}

RecordingHttpServer::~RecordingHttpServer() {
    Stop();
}

std::string RecordingHttpServer::Url(const std::string& path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + path;
}

void RecordingHttpServer::Answer(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    // A later Answer for the same path replaces the earlier one. Table entries match the path
    // exactly and are checked before the handler.
    table_[path] = std::move(reply);
}

void RecordingHttpServer::Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    table_.erase(path);
}

void RecordingHttpServer::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> RecordingHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingHttpServer::Clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::size_t RecordingHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool RecordingHttpServer::WaitForRequests(std::size_t count,
                                          std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Returns true once at least count requests are recorded in total, including any that came
    // before the call. Clear resets that total.
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void RecordingHttpServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Only the first call shuts down, so the destructor's call after an explicit Stop returns
        // here.
        if (stopped_) return;
        stopped_ = true;
    }
    // The closing runs on the server thread, because open and the sockets belong to that thread.
    asio::post(io_->context, [this] {
        asio::error_code ignored;
        io_->acceptor.close(ignored);
        // The set is moved out first because each Close erases its connection from io_->open while
        // the loop is still running.
        const auto open = std::move(io_->open);
        for (const auto& connection : open) connection->Close();
    });
    // run() returns once the closed sockets' pending operations have finished.
    if (thread_.joinable()) thread_.join();
}

void RecordingHttpServer::Accept() {
    io_->acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
        if (ec) return;  // the acceptor was closed
        auto connection = std::make_shared<Connection>(std::move(socket), *this);
        io_->open.insert(connection);
        connection->Start();
        // Each accepted connection queues the next accept, so the server keeps accepting until the
        // acceptor is closed.
        Accept();
    });
}

void RecordingHttpServer::Received(RecordedRequest request,
                                   const std::shared_ptr<Connection>& connection) {
    {
        std::lock_guard lock(mutex_);
        // The request is recorded before routing, so a test waiting for it sees it even when the
        // reply hangs.
        requests_.push_back(request);
    }
    // Notified after the lock is released.
    arrived_.notify_all();
    connection->Reply(Route(request));
}

HttpReply RecordingHttpServer::Route(const RecordedRequest& request) const {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Returns a copy of the table's reply, so a later Answer does not change a reply already
        // being sent.
        if (auto it = table_.find(request.path); it != table_.end()) return it->second;
        handler = handler_;
    }
    // Called without the lock, so a handler may use the server itself.
    if (handler) return handler(request);
    return HttpReply::Status(404, "not found");
}

}  // namespace daduzo::testing
