// How late the user-interface thread runs what is posted to it while the
// network misbehaves. A heartbeat thread posts a task to the Qt event loop
// every millisecond; each task records how long it waited. The whole program
// runs (offscreen) against a loopback AMI server and a recording web service
// set up to misbehave in one way per case.
//
//     responsiveness_bench [seconds per case, default 30] [case name ...]
//
// Prints one line per case: heartbeats, median, p99 and max lateness in ms,
// the process's CPU time as a share of one core (the loopback servers and the
// heartbeat included, the same in every case), and the web requests and AMI
// connections the case led to. Cases named "(log mode)" run the program with
// OnLog:=S.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "generated_stream.h"
#include "support/loopback_ami_server.h"
#include "support/recording_http_server.h"
#include "ui/qt/call_list_window.h"
#include "ui/qt/main_window.h"

namespace daduzo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::HttpReply;
using testing::LoopbackAmiServer;
using testing::RecordingHttpServer;

constexpr char kScripts[] = "/phpagi20/zerovEvivEderu/";

std::string Script(const char* name) {
    return std::string(kScripts) + name;
}

// A listener whose accept queue is full: further connects get no SYN-ACK and
// wait until the connecting side gives up.
class BlackHole {
  public:
    BlackHole() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("no listener");
        }
        port_ = ntohs(a.sin_port);
        // A backlog of 0 still holds one or two connections; fill it.
        for (int i = 0; i < 4; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&a), len);
            fillers_.push_back(fd);
        }
    }
    ~BlackHole() {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    std::uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// Realistic call-centre AMI traffic, split into messages.
std::vector<std::string> AmiMessages() {
    const std::string stream = bench::Generate({"--count", "25000"}, "ami_events_10MB.ami");
    std::vector<std::string> out;
    std::size_t at = stream.find("\r\n") + 2;  // after the greeting
    while (at < stream.size()) {
        const std::size_t end = stream.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        out.push_back(stream.substr(at, end + 4 - at));
        at = end + 4;
    }
    return out;
}

// One case: the servers it needs and what it does while the heartbeat runs.
struct Case {
    std::string name;
    std::function<void(RecordingHttpServer&)> web;
    // AMI port and host for the program; empty host means the loopback server.
    bool ami_refuses = false;
    bool ami_black_hole = false;
    // Called on the user-interface thread every 10 ms while the case runs.
    std::function<void(Program&, LoopbackAmiServer&)> every_10ms;
    bool log_mode = false;
};

void AnswerNormally(RecordingHttpServer& web) {
    web.Answer(Script("cxGetAtendInfo.php"),
               HttpReply::Ok("login!Logado\r\nmembername!Ana!Agent/1001\r\n"
                             "bina!1133334444!vendas\r\nbinadac!Vendas\r\nbinatime!00:00:05\r\n"));
    web.Answer(Script("cxGetPendencia.php"), HttpReply::Ok("3"));
    web.Answer(Script("cxListaPausa.php"), HttpReply::Ok(R"([{"id":"1","motivo":"Lanche"}])"));
}

// Update events for this extension, five a second: each asks for a status refresh.
void UpdateEvents(Program&, LoopbackAmiServer& ami) {
    static int n = 0;
    if (++n % 20 == 0)
        ami.Send("Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: 2001\r\n\r\n");
}

std::string CallList(int rows) {
    std::string json = "[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0) json += ",";
        json += R"({"h":"09:)" + std::to_string(10 + i % 50) +
                R"(","a":"","b":"","f":"Dial","n":"11333)" + std::to_string(10000 + i) + R"("})";
    }
    return json + "]";
}

// A megabyte where a few bytes are usual.
const std::string& Megabyte(char c) {
    static const std::string digits(1 << 20, '7');
    static const std::string letters(1 << 20, 'x');
    return c == '7' ? digits : letters;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"status script hangs",
                     [](RecordingHttpServer& web) {
                         AnswerNormally(web);
                         web.Answer(Script("cxGetAtendInfo.php"), HttpReply::Hang());
                     },
                     false, false, UpdateEvents});
    cases.push_back({"pending-queues script hangs",
                     [](RecordingHttpServer& web) {
                         AnswerNormally(web);
                         web.Answer(Script("cxGetPendencia.php"), HttpReply::Hang());
                     },
                     false, false, UpdateEvents});
    cases.push_back({"every script drips (1 byte / 100 ms)",
                     [](RecordingHttpServer& web) {
                         web.SetHandler([](const testing::RecordedRequest&) {
                             return HttpReply::Drip("login!Logado\r\n",
                                                    std::chrono::milliseconds(100));
                         });
                     },
                     false, false, UpdateEvents});
    cases.push_back({"AMI refuses connections", AnswerNormally, true, false, nullptr});
    cases.push_back(
        {"AMI address never answers (no SYN-ACK)", AnswerNormally, false, true, nullptr});
    {
        auto messages = std::make_shared<std::vector<std::string>>(AmiMessages());
        auto next = std::make_shared<std::size_t>(0);
        cases.push_back({"10,000 AMI events/s", AnswerNormally, false, false,
                         [messages, next](Program&, LoopbackAmiServer& ami) {
                             std::string chunk;
                             for (int i = 0; i < 100; ++i) {
                                 chunk += (*messages)[*next];
                                 *next = (*next + 1) % messages->size();
                             }
                             ami.Send(chunk);
                         }});
    }
    cases.push_back({"1 MB AMI header line, every second", AnswerNormally, false, false,
                     [](Program&, LoopbackAmiServer& ami) {
                         static int n = 0;
                         if (++n % 100 != 0) return;
                         ami.Send(
                             "Event: VarSet\r\nChannel: PJSIP/2001-00000001\r\n"
                             "Variable: GRANDE\r\nValue: " +
                             Megabyte('x') + "\r\n\r\n");
                     }});
    cases.push_back({"1 MB caller number in the status answers",
                     [](RecordingHttpServer& web) {
                         AnswerNormally(web);
                         web.Answer(Script("cxGetAtendInfo.php"),
                                    HttpReply::Ok("login!Logado\r\nbina!" + Megabyte('7') +
                                                  "!vendas\r\nbinadac!Vendas\r\n"));
                     },
                     false, false, UpdateEvents});
    // The same load with log mode on.
    for (const char* name : {"10,000 AMI events/s", "1 MB AMI header line, every second",
                             "1 MB caller number in the status answers"}) {
        const auto same =
            std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.name == name; });
        Case logged = *same;
        logged.name += " (log mode)";
        logged.log_mode = true;
        cases.push_back(std::move(logged));
    }
    cases.push_back({"1,000-row call list, opened every second",
                     [](RecordingHttpServer& web) {
                         AnswerNormally(web);
                         web.Answer(Script("cxListaAtendRamal.php"), HttpReply::Ok(CallList(1000)));
                     },
                     false, false,
                     [](Program& p, LoopbackAmiServer&) {
                         static int n = 0;
                         if (++n % 100 != 0) return;
                         p.frmListaLig().hide();
                         p.frmPrinc().findChild<QPushButton*>("SBLigacoes")->click();
                     }});
    return cases;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
    std::size_t beats = 0;
    std::size_t web_requests = 0;  // what the case made the program ask
    std::size_t ami_connects = 0;
    double p50 = 0, p99 = 0, max = 0;
    double cpu = 0;  // share of one core
};

Figures Run(const Case& c, int seconds, const std::filesystem::path& dir) {
    LoopbackAmiServer ami;
    RecordingHttpServer web;
    c.web(web);
    std::unique_ptr<BlackHole> hole;
    std::uint16_t ami_port = ami.port();
    if (c.ami_refuses) {
        ami.Stop();
    } else if (c.ami_black_hole) {
        hole = std::make_unique<BlackHole>();
        ami_port = hole->port();
    }
    const auto config = dir / "config.ini";
    std::ofstream(config, std::ios::binary)
        << "Ramal:=2001\r\nServ:=127.0.0.1:" << web.port()
        << "\r\nVersao:=Daduzo\r\nCanal:=PJSIP/2001\r\nOnTop:=N\r\n"
        << (c.log_mode ? "OnLog:=S\r\n" : "");

    auto program = std::make_unique<Program>(ProgramOptions{ami_port, config, "127.0.0.1"});
    program->Start();

    std::vector<double> late;
    late.reserve(static_cast<std::size_t>(seconds) * 1100);
    const auto started = Clock::now();
    const double cpu_before = CpuSeconds();
    double worst = 0, worst_at = 0;  // where the worst wait was, to find its cause
    QObject receiver;
    std::atomic<bool> beating{true};
    std::thread heart([&] {
        auto next = Clock::now();
        while (beating) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(
                &receiver,
                [&, posted] {
                    const auto now = Clock::now();
                    late.push_back(std::chrono::duration<double, std::milli>(now - posted).count());
                    if (late.back() > worst) {
                        worst = late.back();
                        worst_at = std::chrono::duration<double>(posted - started).count();
                    }
                },
                Qt::QueuedConnection);
        }
    });
    QTimer driver;
    if (c.every_10ms) {
        QObject::connect(&driver, &QTimer::timeout, [&] { c.every_10ms(*program, ami); });
        driver.start(10);
    }
    // exit, not quit: quit would close the window, which asks a logged-in
    // agent about logging off and waits for the answer.
    QTimer::singleShot(seconds * 1000, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    beating = false;
    heart.join();
    driver.stop();
    QCoreApplication::processEvents();  // the last beats
    const double cpu =
        (CpuSeconds() - cpu_before) / std::chrono::duration<double>(Clock::now() - started).count();

    const auto closing = Clock::now();
    program.reset();
    const double close_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    std::fprintf(stderr, "  %s: worst wait at %.1f s; closing took %.0f ms\n", c.name.c_str(),
                 worst_at, close_ms);

    Figures f;
    f.cpu = cpu;
    f.web_requests = web.RequestCount();
    f.ami_connects = ami.Accepted();
    f.beats = late.size();
    if (late.empty()) return f;
    std::sort(late.begin(), late.end());
    f.p50 = late[late.size() / 2];
    f.p99 = late[late.size() * 99 / 100];
    f.max = late.back();
    return f;
}

}  // namespace
}  // namespace daduzo

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    int seconds = 30;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!a.empty() && std::all_of(a.begin(), a.end(), ::isdigit)) {
            seconds = std::stoi(a);
        } else {
            only.push_back(a);
        }
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("daduzo_responsiveness_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("%-53s %7s %7s %7s %7s %6s %9s %8s\n", "case", "beats", "p50 ms", "p99 ms",
                "max ms", "CPU %", "requests", "AMI conn");
    for (const auto& c : daduzo::Cases()) {
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& o) {
                return c.name.find(o) != std::string::npos;
            })) {
            continue;
        }
        const auto f = daduzo::Run(c, seconds, dir);
        std::printf("%-53s %7zu %7.2f %7.2f %7.1f %6.1f %9zu %8zu\n", c.name.c_str(), f.beats,
                    f.p50, f.p99, f.max, 100 * f.cpu, f.web_requests, f.ami_connects);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
