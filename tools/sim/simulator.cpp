/*
 * Runs the simulated call centre: a CallCentre model and a Traffic generator share one SimRandom
 * and the io_ context, and both send their events through the AMI server's Broadcast. Model work
 * runs on the thread that runs io_. httplib serves the web-service scripts and the /sim control
 * routes on its own worker threads, and each request is handed to the io_ thread through Post and
 * answered from there. Start binds the AMI listener, then the HTTP port, then starts both threads,
 * and Stop undoes this in the opposite order. The AMI listener can be closed and reopened on a
 * timer while the rest keeps running.
 */
#include "simulator.h"

#include <httplib.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <regex>

#include "service/call_centre_scripts.h"

namespace daduzo::sim {

namespace {

std::uint64_t FreshSeed() {
    std::random_device device;
    // Two draws fill the upper and lower 32 bits of the seed; this runs only when no --seed was
    // given.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::string BindAdvice(const std::system_error& e, const std::string& what,
                       const std::string& address, unsigned short port) {
    std::string message = "cannot listen on " + address + ":" + std::to_string(port) + " for " +
                          what + ": " + e.code().message() + ".";
    // Only a refused privileged port and a port already in use get advice; any other error keeps
    // just the system message.
    if (e.code() == asio::error::access_denied && port < 1024) {
        message +=
            " Ports below 1024 need root, or the right to bind them: "
            "sudo setcap cap_net_bind_service=+ep <path of daduzo-sim>. "
            "(daduzo itself always uses port 80 of Serv for the web service.)";
    } else if (e.code() == asio::error::address_in_use) {
        message +=
            " Another program (or another daduzo-sim) uses it; stop it or choose "
            "another port.";
    }
    return message;
}

}  // namespace

// config_, seed_ and random_ read options_ and seed_ in their initialisers, so they rely on those
// members being declared, and therefore initialised, earlier.
Simulator::Simulator(SimOptions options)
    : options_(std::move(options)),
      config_(options_.config_path.empty() ? SimConfig::Defaults()
                                           : LoadSimConfig(options_.config_path)),
      seed_(options_.seed.value_or(FreshSeed())),
      random_(seed_),
      ami_(io_, config_.ami_users),
      ami_reopen_timer_(io_),
      http_(std::make_unique<httplib::Server>()) {
    ami_.SetTimestampEvents(options_.timestamp_events);
    // httplib's default adds SO_REUSEPORT, which lets a second simulator share
    // the port silently instead of being told it is taken.
    http_->set_socket_options([](int sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Stopping waits for idle keep-alive clients; the desktop never reuses a
    // connection, so a short wait costs nothing.
    http_->set_keep_alive_timeout(1);
    http_->set_read_timeout(5, 0);
    // httplib refuses requests whose body exceeds 64 KiB.
    http_->set_payload_max_length(64 * 1024);
    // The model takes wall-clock time through a function and reaches AMI clients only through
    // Broadcast.
    centre_ = std::make_unique<CallCentre>(
        config_, options_.timings, [] { return std::chrono::system_clock::now(); }, random_,
        [this](const AmiMessage& m) { ami_.Broadcast(m); });
    traffic_ = std::make_unique<Traffic>(io_, *centre_, random_,
                                         [this](const AmiMessage& m) { ami_.Broadcast(m); });
    // Traffic is only configured here; its own Start is called from Simulator::Start.
    traffic_->SetCallInterval(options_.call_min_seconds, options_.call_max_seconds);
    traffic_->SetNoiseRate(options_.events_per_second);
    Route();
}

Simulator::~Simulator() {
    Stop();
}

void Simulator::Start() {
    // A second Start does nothing.
    if (running_) return;
    try {
        ami_.Listen(options_.address, options_.ami_port);
    } catch (const std::system_error& e) {
        throw std::runtime_error(
            BindAdvice(e, "the AMI server", options_.address, options_.ami_port));
    }
    // ReopenAmi listens on this recorded value, so a reopened server uses the port ami_ reported
    // after the first Listen rather than options_.ami_port.
    ami_port_ = ami_.port();
    try {
        BindHttp();
    } catch (...) {
        // A failed HTTP bind closes the AMI listener again, so Start fails with nothing left
        // listening and running_ still false.
        ami_.Close();
        throw;
    }
    traffic_->Start();
    // The work guard keeps io_.run from returning while no handler is pending.
    work_.emplace(io_.get_executor());
    io_thread_ = std::thread([this] { io_.run(); });
    http_thread_ = std::thread([this] { http_->listen_after_bind(); });
    running_ = true;
    // httplib's stop() does nothing until its listen loop runs, so a Stop()
    // right after Start() would leave that loop waiting in accept for ever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait is bounded at ten seconds, so Start returns even if the listen loop never reports
    // running.
    while (!http_->is_running() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
}

// httplib only says whether binding worked; a probe with the same options
// tells why it did not.
void Simulator::BindHttp() {
    const auto& address = options_.address;
    const unsigned short port = options_.http_port;
    // With port 0, httplib picks a free port and returns it, or returns 0 or less on failure.
    if (port == 0) {
        const int bound = http_->bind_to_any_port(address);
        if (bound <= 0)
            throw std::runtime_error("cannot listen on " + address + " for the web service.");
        http_port_ = static_cast<unsigned short>(bound);
        return;
    }
    if (http_->bind_to_port(address, port)) {
        http_port_ = port;
        return;
    }
    // The probe binds with the same SO_REUSEADDR setting and no SO_REUSEPORT, so its system_error
    // gives the reason httplib does not report; the acceptor closes when the block ends.
    try {
        asio::io_context probe_io;
        asio::ip::tcp::acceptor probe(probe_io);
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
        probe.open(endpoint.protocol());
        probe.set_option(asio::socket_base::reuse_address(true));
        probe.bind(endpoint);
    } catch (const std::system_error& e) {
        throw std::runtime_error(BindAdvice(e, "the web service", address, port));
    }
    // Reached when the probe's own bind succeeds, so no system reason is available.
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) +
                             " for the web service.");
}

void Simulator::Stop() {
    // Runs once per Start; after an explicit Stop, the destructor's call does nothing.
    if (!running_) return;
    running_ = false;
    // The HTTP workers wait on the simulator's thread, so they go first.
    http_->stop();
    http_thread_.join();
    // Traffic, the reopen timer and the AMI server are stopped by a task on the io_ thread, the
    // same thread that runs their handlers.
    Post<void>([this] {
        traffic_->Stop();
        ami_reopen_timer_.cancel();
        ami_.Close();
    });
    // Dropping the guard and stopping io_ make run() return, so the thread can be joined.
    work_.reset();
    io_.stop();
    io_thread_.join();
}

void Simulator::TakeAmiDown(int seconds) {
    ami_.Close();
    // Setting a new expiry cancels a pending wait, so a second call only moves the reopen time; a
    // cancel from Stop delivers an error code and no reopen.
    ami_reopen_timer_.expires_after(std::chrono::seconds(seconds));
    ami_reopen_timer_.async_wait([this](asio::error_code ec) {
        if (!ec) ReopenAmi();
    });
}

void Simulator::ReopenAmi() {
    try {
        ami_.Listen(options_.address, ami_port_);
    } catch (const std::system_error& e) {
        std::cerr << "daduzo-sim: " << BindAdvice(e, "the AMI server", options_.address, ami_port_)
                  << " Trying again in 1 s.\n";
        // A failed reopen tries again every second until it succeeds or Stop cancels the timer.
        TakeAmiDown(1);
    }
}

SimStats Simulator::Stats() const {
    // The counters held by traffic_ and ami_ are read at the time of the call and laid over the
    // copy of stats_.
    SimStats s = stats_;
    s.noise_events = traffic_->noise_sent();
    s.ami_logins = ami_.logins();
    return s;
}

void Simulator::CountScript(const std::string& name) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Times are seconds since the epoch. Example: a first request at 100.0 sets requests to 1 and
    // first and latest to 100.0; another at 103.5 gives requests 2 and latest 103.5, with first
    // unchanged.
    auto& c = stats_.scripts[name];
    if (c.requests++ == 0) c.first = now;
    c.latest = now;
}

void Simulator::Route() {
    const auto serve = [this](const httplib::Request& req, httplib::Response& res, bool script) {
        // matches[1] is the route pattern's capture: the script name, or the lower-case word after
        // /sim/.
        const std::string name = req.matches[1];
        const auto query = Query::Parse(service::RawQuery(req.target));
        // A query that fails to parse gets the service's malformed-query answer without reaching
        // the io_ thread.
        WebAnswer answer = service::MalformedQuery();
        if (query) {
            // The parsed query is copied into the task that runs on the io_ thread, so script
            // counting happens on that thread as well.
            auto posted = Post<WebAnswer>([this, script, name, q = *query] {
                if (script) CountScript(name);
                return script ? AnswerScript(name, q, *centre_) : AnswerControl(name, q, *this);
            });
            // An empty result from Post, which this handler treats as the simulator being busy,
            // becomes a 503 answer.
            answer = posted ? std::move(*posted)
                            : WebAnswer{503, "text/plain; charset=utf-8", "simulator busy\n"};
        }
        res.status = answer.status;
        res.set_content(answer.body, answer.content_type.c_str());
        if (options_.verbose) std::cerr << "GET " << req.target << " -> " << answer.status << "\n";
    };
    http_->Get(
        std::string(kScriptBase) + "([^/]+)",
        [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, true); });
    // Control routes accept only lower-case letters after /sim/, such as /sim/state.
    http_->Get("/sim/([a-z]+)", [serve](const httplib::Request& req, httplib::Response& res) {
        serve(req, res, false);
    });
}

}  // namespace daduzo::sim
