// daduzo-screenshots <dir>: draws the main window (normal and log mode, a
// ringing call, a consultation during a pause), the tray icon's states and
// menu, the login dialog and the call list with sample data into PNG files,
// for the README. Runs offscreen.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <string>

#include "core/activity_log.h"
#include "support/recording_views.h"
#include "support/recording_windows.h"
#include "ui/frm_princ.h"
#include "ui/link_indicator.h"
#include "ui/qt/call_list_window.h"
#include "ui/qt/log_view.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/tray_icon.h"

using namespace daduzo;

namespace {

// Shows the widget, waits, grabs it to a PNG named name in dir, and prints "wrote" or "FAILED";
// returns whether the save worked.
bool Save(QWidget& w, const QString& dir, const char* name) {
    w.show();
    QTest::qWait(150);  // lets layouts settle
    // and the log views show their batched lines
    for (LogView* view : w.findChildren<LogView*>()) {
        (void)QTest::qWaitFor([view] { return !view->Waiting(); });
    }
    const QString file = dir + "/" + name;
    const bool ok = w.grab().save(file, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toUtf8().constData());
    // Hidden again, so the next window is drawn on its own.
    w.hide();
    return ok;
}

// A healthy baseline: logged in, on a call, both links fine; each caller overwrites only the
// fields its picture changes.
void FillMain(MainWindow& m) {
    m.Caption("Daduzo 2.0.0");
    m.LRamal("Ramal: 2001");
    m.LNumero("1133334444");
    m.LNumeroTime("02:15");
    m.LNumeroSecund("Vendas");
    m.LNumeroSecundTime("");
    m.LStatus("Status: Logado");
    m.LAgente("Agente: Ana Souza");
    m.LFila("Filas: Vendas (2 aguardando)");
    m.EditNumero("");
    m.SBModoAtendimento("A", "Muda para atendimento Manual");
    m.IPausa(false);
    const TimePoint at = SystemClock().now();
    // An empty error stands for no link error, drawn as the healthy indicator.
    m.AmiIndicator(DescribeAmiLink({AmiHealth::State::kUp, "", at}, {}));
    m.WebIndicator(DescribeWebLink({WebHealth::State::kAnswering, at}, {}));
}

// The connection indicators (between the pause button and the number display)
// in each state that is not the healthy one.
bool SaveIndicatorStates(const QString& dir, ErrorReport& errors, QWidget* login, QWidget* lista) {
    const TimePoint at = SystemClock().now();
    const LinkError lost{"Connection refused", at};
    const LinkError refused{"Authentication failed", at};
    const LinkError web_error{"Couldn't connect to server", at};
    const struct {
        const char* file;
        AmiHealth ami;
        LinkError ami_error;
        WebHealth web;
        LinkError web_error;
        const char* numero;
        const char* secund;
    } states[] = {
        {"indicators-connecting.png", {AmiHealth::State::kConnecting, "", {}}, {}, {}, {}, "", ""},
        {"indicators-ami-reconnecting.png",
         {AmiHealth::State::kDown, lost.text, at},
         lost,
         {WebHealth::State::kAnswering, at},
         {},
         "Falha Conexão",
         "Reconectando..."},
        {"indicators-ami-refused.png",
         {AmiHealth::State::kRefused, refused.text, at},
         refused,
         {WebHealth::State::kAnswering, at},
         {},
         "Login recusado",
         "Authentication failed"},
        {"indicators-web-failing.png",
         {AmiHealth::State::kUp, "", at},
         {},
         {WebHealth::State::kFailing, at},
         web_error,
         "1133334444",
         "Vendas"},
    };
    bool ok = true;
    for (const auto& s : states) {
        // A new window for each state, so no earlier state's indicators remain.
        MainWindow m(errors, login, lista);
        FillMain(m);
        m.LNumero(s.numero);
        m.LNumeroSecund(s.secund);
        // The clock is cleared, so the number display shows only the link text.
        m.LNumeroTime("");
        m.AmiIndicator(DescribeAmiLink(s.ami, s.ami_error));
        m.WebIndicator(DescribeWebLink(s.web, s.web_error));
        // What the status refresh last said stays, drawn as old.
        m.StatusStale(s.web.state == WebHealth::State::kFailing);
        // The &= records a failure but still draws the remaining states.
        ok &= Save(m, dir, s.file);
    }
    return ok;
}

// The tray icon in each state with its tooltip's state line, beside the menu.
bool SaveTray(MainWindow& m, const QString& dir) {
    // Two pause entries, so the grabbed menu has items to show.
    m.PopupMenu1Add("Almoço", 3);
    m.PopupMenu1Add("Banheiro", 7);
    TrayIcon tray(m);
    tray.Show(TrayState::kRinging, "");
    QMenu& menu = tray.Menu();
    // aboutToShow is emitted by hand, as it would be before the menu opens, and the menu is
    // grabbed after popping up.
    emit menu.aboutToShow();
    menu.popup(QPoint(0, 0));
    QTest::qWait(150);
    const QPixmap menu_image = menu.grab();
    menu.hide();

    const struct {
        TrayState state;
        const char* text;
    } states[] = {
        {TrayState::kLinkDown, "Falha Conexão"},
        {TrayState::kLoggedOut, "Deslogado"},
        {TrayState::kFree, "Livre"},
        {TrayState::kRinging, "Chamando: 11988887777"},
        {TrayState::kOnCall, "Em ligação: 11988887777"},
        {TrayState::kPaused, "Em pausa"},
    };
    const int row = 30;
    // 250 pixels to the left hold icons and texts; the height is the larger of the menu and six
    // 30-pixel rows (180), plus 8 for margins.
    QPixmap image(menu_image.width() + 250, std::max(menu_image.height(), 6 * row) + 8);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < 6; ++i) {
        // Row i sits at y = 4 + 30i (4, 34, … 154): the icon at x 6, the text from x 38 and 210
        // wide, ending before the menu at 250.
        p.drawPixmap(6, 4 + i * row, TrayStateIcon(states[i].state).pixmap(24, 24));
        p.drawText(QRect(38, 4 + i * row, 210, 24), Qt::AlignVCenter,
                   QString::fromUtf8(states[i].text));
    }
    p.drawPixmap(250, 4, menu_image);
    p.end();
    const QString file = dir + "/tray.png";
    const bool ok = image.save(file, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toUtf8().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is set only when no platform is chosen, and before QApplication, which picks the
    // platform as it is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Wrong argument count exits with 2, apart from 1 for a failed save.
    if (argc != 2) {
        std::fprintf(stderr, "usage: daduzo-screenshots <dir>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    testing::RecordingErrorReport errors;
    // The login dialog and call list outlive every main window, which holds pointers to them.
    LoginDialog login(errors);
    CallListWindow lista(errors);
    bool ok = true;
    {
        // Each main window lives in its own block and is gone before the next is made.
        MainWindow normal(errors, &login, &lista);
        FillMain(normal);
        ok &= Save(normal, dir, "main-window.png");
    }
    ok &= SaveIndicatorStates(dir, errors, &login, &lista);
    {
        MainWindow ringing(errors, &login, &lista);
        FillMain(ringing);
        ringing.LNumero("11988887777");
        ringing.LNumeroTime("");
        ringing.LNumeroSecund("Atendimento_comercial_regional chamando");
        // The ringing window is grabbed again by SaveTray, after the two pause entries are added.
        ringing.Ringing(true);
        ringing.SBLigarHint("Atende a ligação.");
        ok &= Save(ringing, dir, "main-window-ringing.png");
        ok &= SaveTray(ringing, dir);
    }
    {
        MainWindow consulting(errors, &login, &lista);
        FillMain(consulting);
        consulting.LNumero("11988887777");
        consulting.LNumeroTime("03:41");
        consulting.LNumeroSecund("C: 11955554444");
        consulting.LNumeroSecundTime("Reunião com a supervisão - 12:34");
        consulting.IPausa(true);
        ok &= Save(consulting, dir, "main-window-paused-consulting.png");
    }
    {
        MainWindow logged(errors, &login, &lista);
        FillMain(logged);
        logged.LNumero("");
        logged.LNumeroTime("");
        logged.LNumeroSecund("");
        logged.LNumeroSecundTime("Almoço - 04:31");
        logged.IPausa(true);
        // Log mode is switched on before the log is wired, so the picture shows the log pane.
        logged.LogMode(true);
        SystemClock clock;
        AgentState state;
        state.ModoLog = true;
        ActivityLog log(state, clock);
        testing::RecordingMessageBoxes boxes;
        testing::RecordingCallCenter center;
        TfrmPrinc presenter{{state, clock, log, logged, boxes, center}};
        // With the presenter as listener, each GravaLog line below reaches the log-mode window.
        log.SetListener(&presenter);
        // What a start against a server looks like in the log.
        log.GravaLog("Sistema =>", "Iniciando Login no Servidor");
        log.GravaLog("AMI =>", "Action: Login");
        log.GravaLog("AMI =>", "UserName: daduzo");
        log.GravaLog("AMI =>", "Secret: daduzo-sim");
        log.GravaLog("AMI =>", "");
        log.GravaLog("AMI <=",
                     "Asterisk Call Manager/5.0.2|_|#Response: Success|_|#"
                     "Message: Authentication accepted");
        // The marker splits the login exchange from the first screen refresh.
        log.AddMarker("#### Atualiza Tela ####");
        log.GravaLog("HttpGet =>",
                     "http://10.0.0.5/phpagi20/zerovEvivEderu/cxGetAtendInfo.php?ramal=2001");
        log.GravaLog("HttpGet <= ", "login!Logado\r\npausa!S!3!271\r\n");
        ok &= Save(logged, dir, "main-window-log-mode.png");
    }
    login.EAgente("77");
    login.EUsuario("Ana Souza");
    login.CheckListBox1Add("Vendas", TTexto::Create("Vendas"));
    login.CheckListBox1Add("Suporte", TTexto::Create("Suporte"));
    // Only the first queue is checked, so the picture shows both checked and unchecked entries.
    login.findChild<QListWidget*>("CheckListBox1")->item(0)->setCheckState(Qt::Checked);
    ok &= Save(login, dir, "login-dialog.png");

    const char* rows[][3] = {{"Hora", "Fila", "Numero"},
                             {"09:10:22", "Vendas", "1133334444"},
                             {"09:31:05", "NoDAC", "2002"},
                             {"10:02:47", "Suporte", "21988887777"}};
    // Row 0 is the header; the row count grows by one before each row's three cells are set by
    // column and then row.
    for (int r = 0; r < 4; ++r) {
        lista.StringGrid1RowCount(r + 1);
        for (int c = 0; c < 3; ++c) lista.StringGrid1Cell(c, r, rows[r][c]);
    }
    ok &= Save(lista, dir, "call-list.png");
    // Exits with 0 only when every file was saved.
    return ok ? 0 : 1;
}
