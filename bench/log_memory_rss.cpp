// Memory of log mode on a busy server: AMI events go through the data module
// (framing, rules, the activity log) into the real main window's log views,
// as the link's blocks do in the program; the process's resident size is read
// from /proc as the events go by. Not a Google Benchmark: the figure is the
// memory, printed as a table.
//
// Usage: log_memory_rss [events [report-every]] (default 1,000,000 and 100,000). The events replay
// gen_ami_stream.py's call-centre traffic (about 400 bytes an event) in 4 KiB
// blocks; the Qt event loop runs between blocks, as it would between reads.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ami/data_module.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "generated_stream.h"
#include "ui/call_center.h"
#include "ui/frm_princ.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"

namespace daduzo {
namespace {

// The generated file, its greeting skipped; replayed from disk so that the
// input is not counted in the figure.
std::filesystem::path EventStream(int count) {
    return bench::GeneratedFile({"--count", std::to_string(count)},
                                "ami_events_" + std::to_string(count) + ".ami");
}

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// No web service: the window's requests complete as failures at once.
class NoCallCenter final : public CallCenter {
  public:
    void ListaFilaAgente(const std::string&, RequestDone d) override { Fail(d); }
    void GetAgente(const std::string&, RequestDone d) override { Fail(d); }
    void ListaAtendRamal(const std::string&, RequestDone d) override { Fail(d); }
    void ListaPausa(PausasDone d) override { d(Failure(), {}); }
    void LoginAgente(const std::string&, const std::string&, const std::string&,
                     RequestDone d) override {
        Fail(d);
    }
    void GetLogin(const std::string&, const std::string&, LoginDone d) override {
        d(Failure(), false);
    }
    void LogOffAgente(const std::string&, RequestDone d) override { Fail(d); }
    void PausaAgente(const std::string&, const std::string&, const std::string&, const std::string&,
                     RequestDone d) override {
        Fail(d);
    }
    void GetAtendAutomatico(RequestDone d) override { Fail(d); }
    void SetCommand(const std::string&, RequestDone d) override { Fail(d); }
    void SetLigacao(const std::string&, RequestDone d) override { Fail(d); }

  private:
    static RequestOutcome Failure() { return {RequestOutcome::Kind::kNoAnswer, "bench"}; }
    static void Fail(const RequestDone& d) { d(Failure()); }
};

struct NoEvents final : MainEvents {
    explicit NoEvents(TfrmPrinc& f) : frm(f) {}
    void StatusApplied() override {}
    void PendenciaApplied(const std::string&) override {}
    void CallClockShown(const std::string& t) override { frm.CallClockShown(t); }
    void PauseClockShown(const std::string& t) override { frm.PauseClockShown(t); }
    void AmiChanged(const AmiHealth&) override {}
    void WebAnswered(bool, const std::string&) override {}
    TfrmPrinc& frm;
};

int Run(long events, long every) {
    std::ifstream stream(EventStream(25000), std::ios::binary);
    std::string greeting;
    std::getline(stream, greeting);  // once per connection
    const auto first_event = stream.tellg();

    QtErrorReport errors;
    QtMessageBoxes boxes;
    QtEventLoop loop{errors};
    AgentState state;
    state.ModoLog = true;
    state.Ramal = "2001";
    ActivityLog log{state, loop.clock()};
    MainWindow princ{errors, nullptr, nullptr};
    NoCallCenter center;
    TfrmPrinc frm{{state, loop.clock(), log, princ, boxes, center}};
    NoEvents events_sink{frm};
    TDM dm{state, log, loop, events_sink};
    log.SetListener(&frm);
    frm.FormCreate([] {});
    princ.show();
    QCoreApplication::processEvents();

    std::printf("%12s %12s %12s %10s\n", "events", "VmRSS (MB)", "VmHWM (MB)", "seconds");
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    long next_report = every;
    std::string block(4096, '\0');
    while (done < events) {
        stream.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(stream.gcount());
        if (got == 0) {  // replay from the first event
            stream.clear();
            stream.seekg(first_event);
            continue;
        }
        const std::string_view received(block.data(), got);
        dm.TelnetAMIDataAvailable(received);
        QCoreApplication::processEvents();
        // Events counted by their ends in this block (none spans two files).
        for (std::size_t p = received.find("\r\n\r\n"); p != std::string_view::npos;
             p = received.find("\r\n\r\n", p + 4)) {
            ++done;
        }
        if (done >= next_report || done >= events) {
            QCoreApplication::processEvents();
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%12ld %12.1f %12.1f %10.1f\n", done, StatusKb("VmRSS:") / 1024.0,
                        StatusKb("VmHWM:") / 1024.0, secs);
            std::fflush(stdout);
            next_report += every;
        }
    }
    return 0;
}

}  // namespace
}  // namespace daduzo

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long events = argc > 1 ? std::stol(argv[1]) : 1000000;
    const long every = argc > 2 ? std::stol(argv[2]) : 100000;
    return daduzo::Run(events, every);
}
