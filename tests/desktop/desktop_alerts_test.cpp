// The desktop's cues on a real session bus and a real X server: one
// notification per new caller, the tray icon's states and menu through the
// StatusNotifierItem protocol, and the urgency request of a minimised window.
#include "ui/qt/desktop_alerts.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

#include "bus_services.h"
#include "desktop_session.h"
#include "gui_fixture.h"
#include "ui/call_alert.h"
#include "ui/qt/tray_icon.h"

namespace daduzo::testing {
namespace {

// The address comes from the environment, which DesktopSession sets to the private dbus-daemon
// before the QApplication is built.
QString BusAddress() {
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

// The GUI harness with the desktop's cues between the status refresh and the
// main window's presenter, as the program wires them.
struct CallDesk : Desktop {
    // The session bus is the default. A test can pass a connection that never connected to check
    // that the cues still work with no bus at all.
    explicit CallDesk(QDBusConnection bus = QDBusConnection::sessionBus()) : alerts(princ, bus) {
        seen.forward = &frmPrinc;
        state.StatusLogin = "Logado";
        // The pause list has one reason, with id "3". The tray test waits for PopupMenu1 to hold
        // exactly one action and expects motivoPausa=3 when that action is triggered.
        server.Answer(std::string(kScripts) + "cxListaPausa.php",
                      HttpReply::Ok(R"([{"id":"3","d":"Almoço"}])"));
    }

    // One status answer from the web service, applied.
    void Apply(const std::string& answer) {
        server.Answer(std::string(kScripts) + "cxGetAtendInfo.php", HttpReply::Ok(answer));
        // Counting StatusApplied before the refresh and waiting for exactly one more makes Apply
        // return only once this answer has been applied. A fixed sleep could race the refresh.
        const int before = seen.Count("StatusApplied");
        refresh.GetAtendInfo(state.Ramal);
        ASSERT_TRUE(WaitUntil([&] { return seen.Count("StatusApplied") == before + 1; }));
    }
    void Call(const std::string& numero, const std::string& fila, const std::string& dac = "300") {
        // For example, Call("11988887777", "suporte chamando") yields
        // "login!Logado\nbina!11988887777!suporte chamando\nbinadac!300\n". Call("", "") yields a
        // status with no caller.
        Apply("login!Logado\nbina!" + numero + "!" + fila + "\nbinadac!" + dac + "\n");
    }

    // Members are built in declaration order, and alert and refresh are built from alerts, seen
    // and alert. They must stay declared below the members they use.
    DesktopAlerts alerts;
    RecordingMainEvents seen;
    CallAlert alert{{state, seen, alerts}};
    StatusRefresh refresh{{state, web, link, alert, opener, nullptr}};
};

TEST(Notifications, ANewCallerIsNotifiedOnceAndAClickRaisesTheWindow) {
    BusServices services(BusAddress());
    ASSERT_TRUE(services.StartNotifications());
    CallDesk d;
    d.princ.show();
    auto& notes = services.Notifications();

    // The queue name carries the ringing word, which marks a call that is still ringing. Later the
    // same call without it counts as answered.
    d.Call("11988887777", "suporte chamando");
    ASSERT_TRUE(WaitUntil([&] { return notes.Calls().size() == 1; }));
    const NotifyCall first = notes.Calls()[0];
    EXPECT_EQ(first.app_name, "Daduzo");
    EXPECT_EQ(first.summary, "Ligação: 11988887777");
    EXPECT_EQ(first.body, "Fila: suporte\nDAC: 300")
        << "the queue's name, without the ringing word";
    EXPECT_TRUE(first.actions.contains("default"));
    // A replaces_id of 0 asks the notification service for a new notification rather than an
    // update of an open one.
    EXPECT_EQ(first.replaces_id, 0u);

    // Both steps must leave the notification count at one. The repeated ringing status must not
    // send another Notify, and the answered status (binatime) must close the open notification.
    d.Call("11988887777", "suporte chamando");          // refreshed while it rings
    d.Apply("bina!11988887777!suporte\nbinatime!2\n");  // answered
    ASSERT_TRUE(WaitUntil([&] { return notes.Closed().size() == 1; }))
        << "an answered call's notification is taken back";
    // The expected ids assume the notification service numbers from 1: the first notification is
    // 1, the second 2 and the third 3.
    EXPECT_EQ(notes.Closed()[0], 1u);
    // The pause gives a duplicate Notify time to arrive before the count is checked.
    QTest::qWait(300);
    EXPECT_EQ(notes.Calls().size(), 1u) << "the same call is told once";

    // A status with no caller ends the answered call, so the next ringing number counts as a new
    // caller.
    d.Call("", "");
    d.Call("2133334444", "vendas chamando", "301");
    ASSERT_TRUE(WaitUntil([&] { return notes.Calls().size() == 2; }));
    EXPECT_EQ(notes.Calls()[1].summary, "Ligação: 2133334444");
    EXPECT_EQ(notes.Calls()[1].replaces_id, 0u) << "the last one was taken back";
    d.Call("2133335555", "vendas chamando", "301");
    ASSERT_TRUE(WaitUntil([&] { return notes.Calls().size() == 3; }));
    // A new caller while notification 2 is still open updates it in place rather than stacking a
    // second one.
    EXPECT_EQ(notes.Calls()[2].replaces_id, 2u) << "a call straight after replaces it";

    // A click on someone else's notification changes nothing; on ours it
    // brings the window back.
    d.princ.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return d.princ.isMinimized(); }));
    // Id 77 was never handed to the program, so its click must be ignored. Id 3 is the open
    // notification.
    services.Click(77);
    // The pause leaves room for a wrong raise to happen before the window is checked.
    QTest::qWait(200);
    EXPECT_TRUE(d.princ.isMinimized());
    services.Click(3);
    EXPECT_TRUE(WaitUntil([&] { return !d.princ.isMinimized(); }));
    EXPECT_TRUE(d.errors.reports.empty());
}

TEST(Notifications, NotificaNGivesNone) {
    BusServices services(BusAddress());
    ASSERT_TRUE(services.StartNotifications());
    CallDesk d;
    // Notifica set to "N" turns the notifications off. The 500 ms wait shows that none arrives
    // late.
    d.state.Notifica = "N";
    d.princ.show();
    d.Call("11988887777", "suporte chamando");
    QTest::qWait(500);
    EXPECT_TRUE(services.Notifications().Calls().empty());
}

TEST(Notifications, NoServiceAndNoBusShowNothingAndNoError) {
    {
        // No notification service is started on this bus, so the Notify call finds no service. The
        // number label must still update, and no error may be reported.
        CallDesk d;  // a bus without a notification service
        d.princ.show();
        d.Call("11988887777", "suporte chamando");
        QTest::qWait(500);
        EXPECT_EQ(Find<QLabel>(d.princ, "LNumero")->text(), "11988887777");
        EXPECT_TRUE(d.errors.reports.empty());
    }
    {
        // A named connection that was never opened stands for having no session bus at all.
        CallDesk d(QDBusConnection(QStringLiteral("never-connected")));
        d.princ.show();
        d.Call("11988887777", "suporte chamando");
        EXPECT_EQ(Find<QLabel>(d.princ, "LNumero")->text(), "11988887777");
        EXPECT_TRUE(d.errors.reports.empty());
    }
}

std::vector<QString> VisibleTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (QAction* a : menu.actions()) {
        // Hidden and separator entries are skipped, so the lists below show only what the current
        // state offers, e.g. "Pausa" when free and "Sair da pausa\tF7" when paused.
        if (a->isVisible() && !a->isSeparator()) texts.push_back(a->text());
    }
    return texts;
}

TEST(Tray, StatesTooltipMenuAndClick) {
    BusServices services(BusAddress());
    ASSERT_TRUE(services.StartTrayHost());  // before the program first looks for a tray
    CallDesk d;
    d.princ.show();
    // Start is where the icon gets made, once a tray host is found on the bus.
    d.alert.Start();
    ASSERT_NE(d.alerts.Icon(), nullptr) << "a tray host is on the bus";
    ASSERT_TRUE(WaitUntil([&] { return !services.TrayHost().ItemService().isEmpty(); }))
        << "the icon registers as a StatusNotifierItem";
    QSystemTrayIcon& icon = d.alerts.Icon()->Icon();
    QMenu& menu = d.alerts.Icon()->Menu();
    EXPECT_TRUE(icon.isVisible());
    // Before any status answer the tooltip reads "Conectando...".
    EXPECT_EQ(icon.toolTip(), "Daduzo - Ramal: 2001\nConectando...");

    d.alert.AmiChanged({AmiHealth::State::kUp, "", {}});  // loads the pause reasons
    // The wait is for the single reason served by CallDesk's constructor.
    ASSERT_TRUE(WaitUntil([&] { return d.princ.PopupMenu1()->actions().size() == 1; }));
    // pausa!N with an empty bina means logged in, not paused and with no caller, which shows as
    // "Livre".
    d.Apply("login!Logado\npausa!N!!\nbina!!\n");
    EXPECT_EQ(icon.toolTip(), "Daduzo - Ramal: 2001\nLivre");
    // Emitting aboutToShow runs the menu's per-state update as a real open would, so the
    // visibility checks see the current state.
    emit menu.aboutToShow();
    EXPECT_EQ(VisibleTexts(menu),
              (std::vector<QString>{"Mostrar o Daduzo", "Pausa", "Modo de atendimento", "Sair"}));

    // The free-state icon is kept at 32 px to compare against the ringing state's icon.
    const QImage free_icon = icon.icon().pixmap(32).toImage();
    d.Call("11988887777", "suporte chamando");
    EXPECT_EQ(icon.toolTip(), "Daduzo - Ramal: 2001\nChamando: 11988887777");
    EXPECT_NE(icon.icon().pixmap(32).toImage(), free_icon) << "each state has its own icon";
    // The same number without "chamando" is the answered call, shown as "Em ligação".
    d.Call("11988887777", "suporte");
    EXPECT_EQ(icon.toolTip(), "Daduzo - Ramal: 2001\nEm ligação: 11988887777");

    // The menu's entries are the window's own actions: the same requests.
    const std::size_t before = d.server.RequestCount();
    // Triggering the window's first pause action must send pausaAgenteCTI.php with the reason's
    // id. This proves the tray menu reuses these actions.
    d.princ.PopupMenu1()->actions()[0]->trigger();
    ASSERT_TRUE(d.server.WaitForRequests(before + 1));
    EXPECT_EQ(Desktop::Script(d.server.Requests().back()), "pausaAgenteCTI.php");
    EXPECT_EQ(d.server.Requests().back().Param("motivoPausa"), "3");
    // pausa!S!3!10 reports the agent paused with reason 3, so the menu swaps "Pausa" for "Sair da
    // pausa".
    d.Apply("login!Logado\npausa!S!3!10\nbina!!\n");
    EXPECT_EQ(icon.toolTip(), "Daduzo - Ramal: 2001\nEm pausa");
    emit menu.aboutToShow();
    EXPECT_EQ(VisibleTexts(menu), (std::vector<QString>{"Mostrar o Daduzo", "Sair da pausa\tF7",
                                                        "Modo de atendimento", "Sair"}));
    const std::size_t paused = d.server.RequestCount();
    // Entries are found by their text because hidden entries sit between the visible ones. "\tF7"
    // is the shortcut shown after the tab.
    for (QAction* a : menu.actions()) {
        if (a->text() == "Sair da pausa\tF7") a->trigger();
    }
    ASSERT_TRUE(d.server.WaitForRequests(paused + 1));
    EXPECT_EQ(d.server.Requests().back().Param("pausa"), "0");
    for (QAction* a : menu.actions()) {
        if (a->text() == "Modo de atendimento") a->trigger();
    }
    ASSERT_TRUE(d.server.WaitForRequests(paused + 2));
    EXPECT_EQ(Desktop::Script(d.server.Requests().back()), "cxGetAtendAutomatico.php");

    // The tray host's click (Activate) brings the minimised window back.
    d.princ.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return d.princ.isMinimized(); }));
    // Activate takes x and y coordinates and is sent to the item's registered service at
    // /StatusNotifierItem, as a tray host does when the icon is clicked.
    QDBusMessage activate = QDBusMessage::createMethodCall(
        services.TrayHost().ItemService(), QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << 0 << 0;
    // The call is asynchronous, so the waits below keep running the event loop while the item
    // handles it and replies.
    const QDBusPendingCall pending = services.Connection().asyncCall(activate);
    EXPECT_TRUE(WaitUntil([&] { return !d.princ.isMinimized(); }));
    EXPECT_TRUE(WaitUntil([&] { return pending.isFinished(); }));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();

    // An AMI link that is down shows as "Falha Conexão", whatever the last status was.
    d.alert.AmiChanged({AmiHealth::State::kDown, "", {}});
    EXPECT_EQ(icon.toolTip(), "Daduzo - Ramal: 2001\nFalha Conexão");
}

TEST(Tray, NoTrayHostOrBandejaNMeansNoIcon) {
    {
        CallDesk d;  // nothing on the bus hosts a tray
        d.princ.show();
        d.alert.Start();
        d.Call("11988887777", "suporte chamando");
        // Without a tray host, Start makes no icon, and the call still reaches the main window
        // without an error.
        EXPECT_EQ(d.alerts.Icon(), nullptr);
        EXPECT_EQ(Find<QLabel>(d.princ, "LNumero")->text(), "11988887777");
        EXPECT_TRUE(d.errors.reports.empty());
    }
    BusServices services(BusAddress());
    ASSERT_TRUE(services.StartTrayHost());
    CallDesk d;
    // Bandeja set to "N" keeps the icon off even with a tray host on the bus.
    d.state.Bandeja = "N";
    d.alert.Start();
    d.Call("11988887777", "suporte chamando");
    EXPECT_EQ(d.alerts.Icon(), nullptr);
}

// Watches the root window as a window manager would, for the requests that
// Qt sends there.
class RootWatcher {
  public:
    // Opens its own connection to the display in DISPLAY. Selecting SubstructureNotify on the root
    // lets it receive the client messages that Qt sends to the root, without taking
    // SubstructureRedirect, which a window manager would hold.
    RootWatcher() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        state_ = Atom("_NET_WM_STATE");
        attention_ = Atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        // The flush puts the event mask in place before the test does anything that sends
        // requests.
        xcb_flush(c_);
    }
    ~RootWatcher() { xcb_disconnect(c_); }

    // True once `window` asked to be marked as demanding attention.
    bool AttentionAsked(WId window) {
        // Drains every queued event without blocking. asked_ latches, so a request seen during an
        // earlier poll still counts.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // Masking with 0x7f drops the bit that marks events delivered through SendEvent, which
            // is how Qt's client messages arrive.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                // In a _NET_WM_STATE message, data32[0] is the action (1 adds the state) and
                // data32[1] is the first state named.
                if (m->window == window && m->type == state_ && m->data.data32[0] == 1 &&
                    m->data.data32[1] == attention_) {
                    asked_ = true;
                }
            }
            // Events from xcb_poll_for_event are heap-allocated and must be freed by the caller.
            free(e);
        }
        return asked_;
    }

  private:
    xcb_atom_t Atom(const char* name) {
        auto cookie = xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
        // A failed intern gives XCB_ATOM_NONE, which matches no message type.
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t state_ = 0, attention_ = 0;
    bool asked_ = false;
};

TEST(Attention, ANewCallAsksForAttentionWhileTheWindowIsMinimised) {
    RootWatcher wm;
    CallDesk d;
    d.princ.showMinimized();
    // No window manager runs here, so a window shown minimised may never be exposed. Being
    // minimised is enough.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ) || d.princ.isMinimized());
    // A status without a caller comes first, to show that no attention is asked without a call.
    d.Call("", "");
    QTest::qWait(200);
    EXPECT_FALSE(wm.AttentionAsked(d.princ.winId())) << "no call, no attention";

    d.Call("11988887777", "suporte chamando");
    EXPECT_TRUE(WaitUntil([&] { return wm.AttentionAsked(d.princ.winId()); }));
    EXPECT_TRUE(d.princ.isMinimized()) << "only asked: the window stays where it is";
}

TEST(Attention, DestacaSAlsoRaisesTheWindow) {
    RootWatcher wm;
    CallDesk d;
    // Destaca set to "S" makes the program raise the window as well as asking for attention.
    d.state.Destaca = "S";
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    d.princ.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return d.princ.isMinimized(); }));
    d.Call("11988887777", "suporte chamando");
    EXPECT_TRUE(WaitUntil([&] { return wm.AttentionAsked(d.princ.winId()); }));
    EXPECT_TRUE(WaitUntil([&] { return !d.princ.isMinimized() && d.princ.isVisible(); }));
}

// Window managers that do not read _NET_WM_STATE_DEMANDS_ATTENTION read the
// ICCCM urgency hint: set with the attention request, cleared once the agent
// brings the window up.
TEST(Attention, ANewCallSetsTheUrgencyHintUntilTheWindowIsActivated) {
    // A real window manager is needed because it is the activation through the window manager that
    // must clear the hint.
    WindowManager openbox;
    XProperties x;
    CallDesk d;
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    // The window id is read while the window is shown and is reused after minimising.
    const auto window = static_cast<std::uint32_t>(d.princ.winId());
    d.princ.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return d.princ.isMinimized(); }));
    d.Call("", "");
    QTest::qWait(200);
    EXPECT_FALSE(x.Urgent(window)) << "no call, no urgency";

    d.Call("11988887777", "suporte chamando");
    EXPECT_TRUE(WaitUntil([&] { return x.Urgent(window); }));
    EXPECT_TRUE(d.princ.isMinimized()) << "only asked: the window stays where it is";

    x.Activate(window);  // the agent clicks it in the taskbar
    ASSERT_TRUE(WaitUntil([&] { return d.princ.isActiveWindow(); }));
    // The hint must be cleared once the window is active, not merely when the window is shown.
    EXPECT_TRUE(WaitUntil([&] { return !x.Urgent(window); }));
    EXPECT_TRUE(d.errors.reports.empty());
}

}  // namespace
}  // namespace daduzo::testing
