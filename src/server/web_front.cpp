#include "server/web_front.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "core/text.h"
#include "server/bounded_pool.h"

namespace daduzo::server {

namespace {

using service::ScriptAnswer;

// The scripts that change something: each request is logged with its outcome.
const std::set<std::string, std::less<>> kCommands = {
    "loginAgenteCTI.php",       "logOffAgenteCTI.php", "pausaAgenteCTI.php",
    "cxGetAtendAutomatico.php", "cxSetCommand.php",    "cxSetLigacao.php"};

void Send(httplib::Response& res, const ScriptAnswer& answer) {
    res.status = answer.status;
    res.set_content(answer.body, answer.content_type.c_str());
}

// Text from a request, safe for a log line: no line breaks or other controls.
std::string OneLine(const std::string& s, std::size_t max) {
    std::string out = text::RepairUtf8(s.substr(0, max));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

// httplib only says whether binding worked; the same bind, tried here, says why not.
std::string WhyNotBound(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) return gai_strerror(rc);
    std::string why = "unknown reason";
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        why = std::strerror(errno);
        if (errno == EACCES && port < 1024) {
            why += " (a port below 1024 needs CAP_NET_BIND_SERVICE, which the systemd unit grants)";
        }
    }
    if (fd >= 0) ::close(fd);
    freeaddrinfo(found);
    return why;
}

}  // namespace

WebFront::WebFront(Deps deps) : deps_(std::move(deps)), http_(std::make_unique<httplib::Server>()) {
    const Limits& limits = deps_.limits;
    http_->new_task_queue = [limits] { return new BoundedPool(limits.threads, limits.queued); };
    // No SO_REUSEPORT (httplib's default): a second server must be told the port is taken.
    http_->set_socket_options([this](int sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listen_socket_ = sock;
    });
    http_->set_read_timeout(limits.read_timeout);
    http_->set_write_timeout(limits.write_timeout);
    // Desks open a connection per request; an idle one must not hold a thread long.
    http_->set_keep_alive_timeout(2);
    http_->set_payload_max_length(0);  // GET only: no body is read
    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                               : httplib::Server::HandlerResponse::Handled;
    });
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            Send(res,
                 service::Refusal(res.status == 404 ? "script desconhecido." : "Pedido inválido.",
                                  res.status));
        }
    });
    http_->Get(std::string(service::kScriptBase) + "([^/]+)",
               [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
}

// Before the route: a peer outside the desk networks, or a request line longer
// than any the desk sends, is answered here and goes no further.
bool WebFront::Admit(const httplib::Request& req, httplib::Response& res) {
    if (!deps_.allow.Allows(req.remote_addr)) {
        Log(req, "-", 403, "outside the desk networks");
        Send(res, service::Refusal("Acesso negado.", 403));
        return false;
    }
    if (req.target.size() > deps_.limits.max_target) {
        Log(req, "-", 414, "request line too long");
        Send(res, service::Refusal("Endereço longo demais.", 414));
        return false;
    }
    return true;
}

WebFront::~WebFront() {
    Stop();
}

void WebFront::Start(const std::string& host, std::uint16_t port) {
    if (thread_.joinable()) return;
    if (port == 0) {
        const int bound = http_->bind_to_any_port(host);
        if (bound <= 0)
            throw std::runtime_error("cannot listen on " + host + ": " + WhyNotBound(host, 0));
        port_ = static_cast<std::uint16_t>(bound);
    } else {
        if (!http_->bind_to_port(host, port)) {
            throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                     ": " + WhyNotBound(host, port));
        }
        port_ = port;
    }
    // httplib listens with a backlog of 5; a thousand desks polling need more
    // room for the moments when their requests meet.
    if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() does nothing before the listening loop runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http_->is_running() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
}

void WebFront::Stop() {
    if (!thread_.joinable()) return;
    http_->stop();
    thread_.join();
}

void WebFront::Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string script = req.matches[1];
    ScriptAnswer answer;
    try {
        const auto query = service::Query::Parse(service::RawQuery(req.target));
        answer = query ? service::AnswerScript(script, *query, deps_.scripts)
                       : service::MalformedQuery();
    } catch (const std::exception& e) {
        Log(req, script, 500, e.what());
        answer = service::Refusal("Falha interna do servidor.", 500);
    }
    Send(res, answer);
    if (answer.status != 200 || kCommands.contains(script)) {
        Log(req, script, answer.status, text::Cp1252ToUtf8(answer.body));
    }
}

void WebFront::Log(const httplib::Request& req, const std::string& script, int status,
                   const std::string& what) {
    if (!deps_.log) return;
    deps_.log(req.remote_addr + " " + OneLine(script, 60) + " " + std::to_string(status) + " " +
              OneLine(what, 200));
}

}  // namespace daduzo::server
