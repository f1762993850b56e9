#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace daduzo::testing {

// Where build.sh installed Asterisk: $DADUZO_ASTERISK_PREFIX, else the
// default prefix the build knew of.
std::filesystem::path AsteriskPrefix();

// A loopback address 127.0.0.x (x from 2 to 254) on which nothing listens on
// the AMI port yet, so that parallel runs and the simulator do not meet.
std::string FreeLoopbackAddress();

// How the server's manager.conf comes from the stock one in tests/asterisk/conf.
enum class ManagerSetup {
    kAsTheGuideSays,  // edited as docs/DEPLOYING.md says, with the test's users included
    kStock,           // as installed: the manager interface off
};

// The includes the guide's edit adds at the end of manager.conf: the deployed
// users, then the test's own.
std::string ManagerIncludes();

// A real Asterisk of the test's own, in the foreground of a child process,
// with its configuration, logs and sockets in a temporary folder. The
// configuration is the project's (deploy/asterisk, included by the test's own
// files in tests/asterisk/conf) on `address`, AMI port 5038.
//
// Not thread-safe; the test's thread only.
class AsteriskServer {
  public:
    // `workstations`: the network the program's AMI user is let in from
    // besides the deployed one.
    explicit AsteriskServer(std::string address, std::string workstations = "127.0.0.0/255.0.0.0",
                            ManagerSetup manager = ManagerSetup::kAsTheGuideSays);
    ~AsteriskServer();
    AsteriskServer(const AsteriskServer&) = delete;
    AsteriskServer& operator=(const AsteriskServer&) = delete;

    // Starts the server and waits until it has fully booted; false (with the
    // server's last words in `why`) when it does not within 30 s.
    bool Start(std::string* why);
    // Waits (real time, bounded) until the server has fully booted.
    bool WaitFullyBooted(int seconds = 30);
    // Runs one console command on the server (asterisk -rx) and gives its output.
    std::string Cli(const std::string& command) const;
    // "core stop now", then the child is reaped (killed if it lingers).
    void Stop();

    const std::string& address() const { return address_; }
    const std::filesystem::path& folder() const { return dir_; }
    // The server's warnings and errors so far, for failure messages.
    std::string Messages() const;

  private:
    void WriteConfiguration() const;

    std::string address_;
    std::string workstations_;
    ManagerSetup manager_;
    std::filesystem::path prefix_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

}  // namespace daduzo::testing
