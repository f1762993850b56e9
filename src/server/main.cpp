// daduzo-server: the call-centre web service of the desks, on a stock
// Asterisk; or, with a command word, one change to its database.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "server/admin_cli.h"
#include "server/ami_secret.h"
#include "server/server_options.h"
#include "server/server_scripts.h"
#include "server/sqlite_directory.h"
#include "server/telephony.h"
#include "server/terminal_password.h"
#include "server/web_front.h"

namespace {

using namespace daduzo::server;

#if DADUZO_SERVER_TELEPHONY

// One line per event on stderr (the journal, under systemd), from any thread.
void Log(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);  // localtime_r reads the shared time-zone state
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::cerr << stamp << " " << line << std::endl;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Networks(const AllowList& allow) {
    std::string out;
    for (const auto& n : allow.networks()) out += (out.empty() ? "" : ",") + NetworkText(n);
    return out;
}

// Runs until SIGTERM or SIGINT. The signals are blocked before any thread
// starts, so every thread inherits that and only sigwait here takes them.
int Serve(const CommandLine& command_line) {
    const ServeOptions& o = command_line.serve;
    std::string secret;
    try {
        secret = LoadAmiSecret(o.ami_secret_file, std::getenv("DADUZO_AMI_SECRET"));
    } catch (const std::exception& e) {
        std::cerr << "daduzo-server: " << e.what() << "\n";
        return 2;
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    try {
        SqliteDirectory directory({command_line.db, Log});
        // Declared in telephony.h, defined by the AMI side.
        std::unique_ptr<Telephony> telephony = StartTelephony(
            {o.ami_host, o.ami_port, o.ami_user, std::move(secret), o.phone, Log}, directory);
        ServerScripts scripts({*telephony, directory, Now});
        WebFront front({scripts, o.allow, Log});
        front.Start(o.listen_host, o.listen_port);
        Log("daduzo-server " DADUZO_VERSION " listening on " + o.listen_host + ":" +
            std::to_string(front.port()) + " for " + Networks(o.allow) + "; AMI " + o.ami_host +
            ":" + std::to_string(o.ami_port) + " as " + o.ami_user + "; database " +
            command_line.db);
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        Log("stopping (signal " + std::to_string(signal_number) + ")");
        // The front first, so no request reaches what goes next; the directory
        // last, writing the history still queued.
        front.Stop();
        telephony.reset();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "daduzo-server: " << e.what() << "\n";
        return 1;
    }
}

#else

// Built before the AMI side (StartTelephony) is in the tree; see CMakeLists.txt.
int Serve(const CommandLine&) {
    std::cerr << "daduzo-server: this build has no AMI side yet; only the admin commands work\n";
    return 1;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    CommandLine command_line;
    try {
        command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "daduzo-server: " << e.what() << "\n" << kServerUsage;
        return 2;
    }
    if (command_line.help) {
        std::cout << kServerUsage;
        return 0;
    }
    if (command_line.version) {
        std::cout << "daduzo-server " << DADUZO_VERSION << "\n";
        return 0;
    }
    if (command_line.admin) {
        AdminIo io{std::cout, std::cerr, [](const std::string& code) {
                       return AgentPasswordFromEnvironmentOrTerminal(code, std::cerr);
                   }};
        return RunAdminCommand(command_line.db, *command_line.admin, io);
    }
    return Serve(command_line);
}
