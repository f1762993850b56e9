#pragma once

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace daduzo::testing {

using AmiHeaders = std::vector<std::pair<std::string, std::string>>;

// The test's own AMI session: it logs in, sends actions and keeps every
// message the server sends (events and responses, as received, without the
// blank line that ends them). A reader thread collects; every member is
// thread-safe and every wait is bounded.
class AmiSession {
  public:
    AmiSession(const std::string& address, const std::string& user, const std::string& secret);
    ~AmiSession();
    AmiSession(const AmiSession&) = delete;
    AmiSession& operator=(const AmiSession&) = delete;

    // Whether the server accepted the login.
    bool LoggedIn() const { return logged_in_; }

    // Sends an action with an ActionID of its own and waits for its response
    // (empty if none came within 10 s).
    std::string Action(const std::string& name, const AmiHeaders& headers = {});

    std::vector<std::string> Messages(std::size_t from = 0) const;
    std::size_t Count() const;
    // Whether the server has said nothing for `quiet` (the test polls this
    // while its own thread runs the program's event loop).
    bool SilentFor(std::chrono::milliseconds quiet) const;

  private:
    void Read();
    std::string WaitFor(const std::string& needle, std::size_t from);

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> messages_;
    std::chrono::steady_clock::time_point last_{};
    int next_id_ = 0;
    bool logged_in_ = false;
};

// A customer's phone (Local/<number>@clientes) dials `dialled` in the
// inbound context daduzo-entrada; the Originate's response.
std::string CallFromCustomer(AmiSession& session, const std::string& number,
                             const std::string& dialled);

// The value of header `name` in an AMI message (names compared ignoring case).
std::string AmiHeader(const std::string& message, const std::string& name);

}  // namespace daduzo::testing
