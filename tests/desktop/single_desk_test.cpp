// One desk per folder, on a desktop of the test's own (private session bus,
// Xvfb, openbox where windows must be managed): a second start of the real program brings the
// running desk forward and ends; a telephone link opened with xdg-open, through the menu entry,
// reaches the running desk's number field; without a session bus every start
// runs a desk, as before.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/program.h"
#include "desktop_session.h"
#include "gui_fixture.h"
#include "simulator.h"
#include "support/child_process.h"
#include "ui/qt/desk_bus.h"
#include "ui/qt/main_window.h"

namespace daduzo::testing {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

constexpr int kWait = 20000;  // a start, a login or a refresh on a busy machine

// The simulated call centre where the installed program looks for it: AMI on
// port 5038 and the web service on port 80 of a loopback address of its own,
// so that a second desk would reach it as the first does. Port 80 needs root;
// without it the web service takes a free port, named in Serv, which only a
// desk inside the test can be pointed at: a second desk could not log in, and
// only its exit would show that it ran none.
class DeskServer {
  public:
    DeskServer() {
        const bool root = geteuid() == 0;
        const int start = static_cast<int>(getpid() % 50);
        for (int i = 0; i < 100 && !sim_; ++i) {
            sim::SimOptions options;
            options.address = "127.0.0." + std::to_string(100 + (start + i) % 100);
            options.ami_port = 5038;
            options.http_port = root ? 80 : 0;
            options.seed = 7;
            options.call_min_seconds = options.call_max_seconds = 0;
            try {
                auto sim = std::make_unique<sim::Simulator>(options);
                sim->Start();
                sim_ = std::move(sim);
                address_ = options.address;
            } catch (const std::runtime_error&) {
                // taken by another test: the next address
            }
        }
        if (!sim_) throw std::runtime_error("no loopback address with port 5038 free");
        serv_ = root ? address_ : address_ + ":" + std::to_string(sim_->http_port());
        reachable_by_a_second_desk_ = root;
    }
    ~DeskServer() { sim_->Stop(); }

    const std::string& Address() const { return address_; }
    // The Serv line's value.
    const std::string& Serv() const { return serv_; }
    bool ReachableByASecondDesk() const { return reachable_by_a_second_desk_; }

    nlohmann::json Stats() { return nlohmann::json::parse(Control("/sim/stats"), nullptr, false); }
    std::uint64_t AmiLogins() { return Stats().value("ami_logins", std::uint64_t{0}); }
    std::uint64_t Requests(const std::string& script) {
        const nlohmann::json s = Stats();
        if (!s["scripts"].contains(script)) return 0;
        return s["scripts"][script]["requests"].get<std::uint64_t>();
    }

  private:
    std::string Control(const std::string& path) {
        httplib::Client client(address_, sim_->http_port());
        client.set_read_timeout(5, 0);
        auto reply = client.Get(path);
        return reply ? reply->body : "{}";
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::string address_;
    std::string serv_;
    bool reachable_by_a_second_desk_ = false;
};

// The simulator's config.ini pointed at `serv`, no screen pop (a call would
// open a browser), and `extra` lines.
void WriteConfig(const fs::path& file, const std::string& serv, const std::string& extra) {
    std::ifstream in(DADUZO_SIM_CONFIG_INI, std::ios::binary);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("Serv:=")) line = "Serv:=" + serv;
        if (line.starts_with("Web:=") || line.starts_with("WebDac:=")) continue;
        out << line << "\r\n";
    }
    out << extra;
    std::ofstream(file, std::ios::binary) << out.str();
}

// A folder tree of the test's own: the agent's configuration folder as
// daduzo-launch finds it, and the desktop's data and settings.
struct Home {
    Home() {
        base = fs::temp_directory_path() / ("daduzo_desk_" + std::to_string(getpid()));
        fs::remove_all(base);
        fs::create_directories(config_dir());
        fs::create_directories(base / "data" / "applications");
        fs::create_directories(base / "runtime");
    }
    ~Home() { fs::remove_all(base); }

    fs::path config_home() const { return base / "config"; }
    fs::path config_dir() const { return base / "config" / "daduzo"; }

    // The desktop's environment for a command, as changes to this process's
    // (an empty value removes one): this test's bus and display, these
    // folders, and no desktop of a known kind (xdg-open's own way).
    Environment Desktop() const {
        Environment env;
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"}) {
            env[name] = "";
        }
        env["HOME"] = base.string();
        env["XDG_CONFIG_HOME"] = config_home().string();
        env["XDG_DATA_HOME"] = (base / "data").string();
        env["XDG_DATA_DIRS"] = (base / "data").string();
        env["XDG_RUNTIME_DIR"] = (base / "runtime").string();
        env["QT_QPA_PLATFORM"] = "xcb";
        return env;
    }

    fs::path base;
};

struct Ended {
    bool ended = false;
    int code = -1;  // -1 when it did not exit by itself
    std::string output;
};

// Runs a command to its end while this thread's event loop goes on (the desk
// under test answers from it).
Ended RunToEnd(const std::string& program, const std::vector<std::string>& args,
               const Environment& env, const fs::path& cwd) {
    StartedProgram p(program, args, env, cwd);
    Ended e;
    e.ended = QTest::qWaitFor([&] { return !p.Running(); }, kWait);
    e.code = p.ExitCode();
    e.output = p.Output();
    return e;
}

// What the window manager stacks and activates, as a taskbar reads it.
class Managed {
  public:
    // Drawn over `lower`, and the window the keyboard goes to.
    bool OnTopAndActive(const QWidget& upper, const QWidget& lower) {
        const auto order = x_.Values(x_.Root(), x_.Atom("_NET_CLIENT_LIST_STACKING"));
        const auto u = std::find(order.begin(), order.end(), upper.winId());
        const auto l = std::find(order.begin(), order.end(), lower.winId());
        const auto active = x_.Values(x_.Root(), x_.Atom("_NET_ACTIVE_WINDOW"));
        return u != order.end() && l != order.end() && u > l && !active.empty() &&
               active[0] == upper.winId();
    }
    void Activate(const QWidget& w) { x_.Activate(static_cast<std::uint32_t>(w.winId())); }

  private:
    XProperties x_;
};

// The first desk runs here, as the program runs it (its folder's name on the
// bus, then the program), so that the test can look at its window; the
// second start is the real program, through its launcher, as the menu entry
// or xdg-open starts it.
class OneDesk : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteConfig(home_.config_dir() / "config.ini", server_.Serv(), config_extra_);
        desk_ = std::make_unique<DeskBus>(QDBusConnection::sessionBus(),
                                          home_.config_dir() / "config.ini");
        std::string error;
        ASSERT_EQ(desk_->ClaimOrHandOver("", error), DeskBus::Start::kRun) << error;
        ASSERT_TRUE(desk_->Holds());
        program_ = std::make_unique<Program>(
            ProgramOptions{5038, home_.config_dir() / "config.ini", server_.Address()});
        program_->Start();
        desk_->Serve([this](const std::string& link) { program_->Present(link); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Princ()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Label("LStatus") == "Status: Deslogado" && server_.AmiLogins() == 1; },
            kWait))
            << "logged in and refreshed: " << Label("LStatus");
    }
    void TearDown() override {
        program_.reset();
        desk_.reset();
    }

    MainWindow& Princ() { return program_->frmPrinc(); }
    std::string Label(const char* name) {
        return Find<QLabel>(Princ(), name)->text().toStdString();
    }
    QLineEdit* Numero() { return Find<QLineEdit>(Princ(), "EditNumero"); }

    Ended Launch(const std::vector<std::string>& args) {
        return RunToEnd(DADUZO_LAUNCHER, args, home_.Desktop(), home_.base);
    }
    Ended Command(const std::string& program, const std::vector<std::string>& args) {
        return RunToEnd(program, args, home_.Desktop(), home_.base);
    }

    // The menu entry installed into the test's data folder, and made the
    // handler of both schemes as the README says.
    void InstallMenuEntry() {
        fs::copy_file(DADUZO_TEST_MENU_ENTRY, home_.base / "data/applications/daduzo.desktop",
                      fs::copy_options::overwrite_existing);
        const Ended set = Command("xdg-mime", {"default", "daduzo.desktop", "x-scheme-handler/tel",
                                               "x-scheme-handler/callto"});
        ASSERT_TRUE(set.ended && set.code == 0) << set.output;
        const Ended query = Command("xdg-mime", {"query", "default", "x-scheme-handler/callto"});
        ASSERT_EQ(query.output, "daduzo.desktop\n");
    }

    std::string config_extra_;  // set before SetUp
    Home home_;
    DeskServer server_;
    std::unique_ptr<DeskBus> desk_;
    std::unique_ptr<Program> program_;
};

TEST_F(OneDesk, ASecondStartBringsTheRunningDeskForwardAndEnds) {
    const std::uint64_t pauses_asked = server_.Requests("cxListaPausa.php");
    ASSERT_GE(pauses_asked, 1u);
    WindowManager openbox;
    Managed wm;
    // Another program's window, where the agent works.
    QWidget other;
    other.setWindowTitle("CRM");
    other.setGeometry(Princ().geometry().adjusted(-20, -20, 20, 20));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    const struct {
        const char* name;
        std::function<void(QWidget&)> put_away;
    } cases[] = {
        {"covered", [](QWidget&) {}},
        {"minimised", [](QWidget& w) { w.showMinimized(); }},
        {"in the tray", [](QWidget& w) { w.hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wm.Activate(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wm.OnTopAndActive(other, Princ()); }, kWait));
        c.put_away(Princ());
        const Ended again = Launch({});
        EXPECT_TRUE(again.ended && again.code == 0) << again.output;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return Princ().isVisible() && !Princ().isMinimized() &&
                       wm.OnTopAndActive(Princ(), other);
            },
            kWait))
            << "the running desk's window comes forward";
    }

    // Had any start run a desk, it would have logged in by now.
    QTest::qWait(1500);
    if (!server_.ReachableByASecondDesk()) {
        std::cout << "note: without root the simulator is not where a second desk would look "
                     "for it; only the starts' exits show that none ran\n";
    }
    EXPECT_EQ(server_.AmiLogins(), 1u) << "one AMI session";
    EXPECT_EQ(server_.Requests("cxListaPausa.php"), pauses_asked) << "no second desk's start";
}

class OneDeskWithLinks : public OneDesk {
  protected:
    OneDeskWithLinks() { config_extra_ = "PrefixoInternacional:=00\r\n"; }
};

TEST_F(OneDeskWithLinks, XdgOpenPutsTheLinksNumberInTheFieldForEnterToDial) {
    InstallMenuEntry();
    Princ().hide();
    const Ended open = Command("xdg-open", {"tel:+55 (11) 3333-4444"});
    EXPECT_TRUE(open.ended && open.code == 0) << open.output;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Numero()->text() == "00551133334444"; }, kWait))
        << Numero()->text().toStdString();
    EXPECT_TRUE(Princ().isVisible());
    EXPECT_EQ(Princ().focusWidget(), Numero());
    EXPECT_EQ(server_.Requests("cxSetLigacao.php"), 0u) << "not dialled until the agent says so";

    QTest::keyClick(Numero(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.Requests("cxSetLigacao.php") == 1; }, kWait));
    EXPECT_EQ(Numero()->text(), "");

    const Ended callto = Command("xdg-open", {"callto:+55.21.2222-1111"});
    EXPECT_TRUE(callto.ended && callto.code == 0) << callto.output;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Numero()->text() == "00552122221111"; }, kWait));

    const Ended letters = Command("xdg-open", {"tel:0800-FLORES"});
    EXPECT_TRUE(letters.ended && letters.code == 0) << letters.output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Label("LFila") == "Link recusado (letras ou sinais no número): tel:0800-FLORES";
        },
        kWait))
        << Label("LFila");
    EXPECT_EQ(Numero()->text(), "00552122221111") << "a refused link leaves the field alone";
    EXPECT_EQ(server_.AmiLogins(), 1u);
}

class OneDeskDialingLinks : public OneDesk {
  protected:
    OneDeskDialingLinks() { config_extra_ = "DiscaLink:=S\r\n"; }
};

TEST_F(OneDeskDialingLinks, XdgOpenDialsOnceWithDiscaLink) {
    InstallMenuEntry();
    const Ended open = Command("xdg-open", {"tel:+55-11-3333-4444;ext=12"});
    EXPECT_TRUE(open.ended && open.code == 0) << open.output;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.Requests("cxSetLigacao.php") == 1; }, kWait));
    QTest::qWait(1000);
    EXPECT_EQ(server_.Requests("cxSetLigacao.php"), 1u) << "dialled once";
    EXPECT_EQ(Numero()->text(), "");
    EXPECT_EQ(server_.AmiLogins(), 1u);
}

// Every way of naming a folder gives its one name; another folder, another.
TEST(DeskBusName, OneNamePerFolder) {
    Home home;
    const fs::path dir = home.config_dir();
    fs::create_directory_symlink(dir, home.base / "link");
    fs::create_directories(home.base / "other");
    const QString name = DeskBusName(dir / "config.ini");
    EXPECT_TRUE(name.startsWith("org.daduzo.Daduzo.Desk")) << name.toStdString();
    EXPECT_EQ(DeskBusName(home.base / "link" / "config.ini"), name);
    EXPECT_EQ(DeskBusName(dir / ".." / "daduzo" / "config.ini"), name);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(DeskBusName("config.ini"), name) << "as the installed program names it";
    fs::current_path(before);
    EXPECT_NE(DeskBusName(home.base / "other" / "config.ini"), name);
}

// Something holds the folder's name but does not answer as a desk: the start
// says so and ends, rather than hang or run a second desk.
TEST(DeskBusHeld, AStartThatGetsNoAnswerSaysSoAndEnds) {
    Home home;
    WriteConfig(home.config_dir() / "config.ini", "127.0.0.1", "");
    QDBusConnection holder =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder"));
    ASSERT_TRUE(holder.registerService(DeskBusName(home.config_dir() / "config.ini")));
    const Ended start = RunToEnd(DADUZO_LAUNCHER, {"tel:1133334444"}, home.Desktop(), home.base);
    EXPECT_TRUE(start.ended);
    EXPECT_EQ(start.code, 1);
    EXPECT_NE(start.output.find("daduzo: the desk that runs in this folder did not answer"),
              std::string::npos)
        << start.output;
    QDBusConnection::disconnectFromBus(QStringLiteral("holder"));
}

// Without a session bus (none at all, or an address where none listens)
// every start runs its own desk, as before this one-desk rule: both log in
// and keep running.
TEST(NoSessionBus, TwoStartsRunTwoDesksAsBefore) {
    const struct {
        const char* name;
        const char* address;  // DBUS_SESSION_BUS_ADDRESS; null: unset
    } cases[] = {{"no address", nullptr}, {"no bus at the address", "unix:path=/nonexistent/bus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        DeskServer server;
        WriteConfig(home.config_dir() / "config.ini", server.Address(), "");
        Environment env = home.Desktop();
        env["DBUS_SESSION_BUS_ADDRESS"] = c.address ? c.address : "";
        StartedProgram first(DADUZO_PROGRAM, {}, env, home.config_dir());
        StartedProgram second(DADUZO_PROGRAM, {}, env, home.config_dir());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.AmiLogins() == 2; }, kWait))
            << "AMI logins: " << server.AmiLogins();
        for (StartedProgram* desk : {&first, &second}) {
            EXPECT_TRUE(desk->Running()) << desk->Output();
            desk->Terminate();
        }
    }
}

}  // namespace
}  // namespace daduzo::testing
