#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace daduzo {

class MainWindow;
class LoginDialog;
class CallListWindow;
class DesktopAlerts;
struct AgentState;
class TDM;

// What the installed program never changes. The AMI port and host are here so
// that tests can point a whole program at a loopback server; the program itself
// reads no environment, and its one argument is a telephone link.
struct ProgramOptions {
    std::uint16_t ami_port = 5038;
    std::filesystem::path config = "config.ini";
    // Replaces Serv as the AMI host, for tests whose web service listens on a
    // port of its own ("Serv:=127.0.0.1:<port>" would not do as an AMI host).
    std::optional<std::string> ami_host;
};

// The whole object graph of the running program, created in start-up order:
// the main window (config.ini read by its FormCreate), the data module, the
// login dialog and the call list, then the web-service client that joins them.
// Needs a QApplication; user-interface thread only.
class Program {
  public:
    explicit Program(ProgramOptions options = {});
    ~Program();

    // FormCreate (an unreadable config.ini goes to the error report and
    // start-up goes on), DataModuleCreate, then shows the main window, whose
    // first showing runs FormShow from the event loop.
    void Start();

    // Another start in this folder, or this one, handed the desk over: the
    // main window comes forward, and a telephone link given goes to the
    // number field (empty: none).
    void Present(const std::string& link);

    MainWindow& frmPrinc();
    LoginDialog& frmLogin();
    CallListWindow& frmListaLig();
    AgentState& State();
    TDM& DM();
    DesktopAlerts& Alerts();

  private:
    struct Graph;
    ProgramOptions options_;
    std::unique_ptr<Graph> g_;
};

// main(), once the command line is read: the application, the folder's one
// desk (or the hand-over to the desk that runs there, with `link`), the
// program with its fixed options, the event loop.
int RunDaduzo(char* program_name, const std::string& link, ProgramOptions options = {});

}  // namespace daduzo
