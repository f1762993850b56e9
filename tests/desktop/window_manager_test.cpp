// The windows under a real window manager (openbox): the dialogs belong to
// the main window (transient for it, so no taskbar entry of their own) and ask
// for no maximise, the main window, the login dialog and the message boxes
// offer none, and the call list opens beside the main window.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "desktop_session.h"
#include "gui_fixture.h"
#include "ui/qt/qt_platform.h"

namespace daduzo::testing {
namespace {

constexpr std::uint32_t kMotifAll = 1;
constexpr std::uint32_t kMotifMaximizeFunction = 1u << 4;
constexpr std::uint32_t kMotifMaximizeDecoration = 1u << 6;

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A window with its frame, as the window manager framed it.
QRect Outer(QWidget& w) {
    return w.geometry().marginsAdded(w.windowHandle()->frameMargins());
}

// What the window manager offers for a window, once it manages it.
std::vector<std::string> AllowedActions(XProperties& x, QWidget& w) {
    std::vector<std::string> actions;
    EXPECT_TRUE(WaitUntil([&] {
        actions = x.AtomNames(static_cast<std::uint32_t>(w.winId()), "_NET_WM_ALLOWED_ACTIONS");
        return !actions.empty();
    }));
    return actions;
}

TEST(WindowManager, DialogsBelongToTheMainWindowAndNoneMaximises) {
    WindowManager openbox;
    XProperties x;
    Desktop d;
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    const auto main = static_cast<std::uint32_t>(d.princ.winId());
    EXPECT_FALSE(Has(AllowedActions(x, d.princ), "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    // Framed, as it long is when the agent first opens a dialog.
    ASSERT_TRUE(WaitUntil(
        [&] { return !Outer(d.princ).isNull() && Outer(d.princ) != d.princ.geometry(); }));

    d.frmPrinc.SBLoginClick();
    d.frmPrinc.SBLigacoesClick();
    for (QWidget* w : {static_cast<QWidget*>(&d.login), static_cast<QWidget*>(&d.lista)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const auto id = static_cast<std::uint32_t>(w->winId());
        EXPECT_EQ(x.TransientFor(id), main);
        EXPECT_TRUE(Has(x.AtomNames(id, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
        // Motif hints: functions and decorations named, maximise not among them.
        const auto motif = x.Values(id, x.Atom("_MOTIF_WM_HINTS"));
        ASSERT_GE(motif.size(), 3u);
        EXPECT_EQ(motif[0] & 3u, 3u);
        EXPECT_EQ(motif[1] & (kMotifAll | kMotifMaximizeFunction), 0u);
        EXPECT_EQ(motif[2] & (kMotifAll | kMotifMaximizeDecoration), 0u);
        EXPECT_TRUE(Has(AllowedActions(x, *w), "_NET_WM_ACTION_CLOSE"));
    }
    // Openbox leaves maximise to any window that resizes, whatever the Motif
    // hints say; the login dialog does not resize, the list does.
    const auto login = AllowedActions(x, d.login);
    EXPECT_FALSE(Has(login, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(login, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_TRUE(Has(AllowedActions(x, d.lista), "_NET_WM_ACTION_RESIZE"));
    // Framed by the window manager, the list still leaves the main window free.
    EXPECT_TRUE(WaitUntil([&] { return Outer(d.lista) != d.lista.geometry(); }));
    const QRect list = Outer(d.lista);
    const QRect main_frame = Outer(d.princ);
    EXPECT_FALSE(list.intersects(main_frame))
        << "list at " << list.x() << "," << list.y() << " " << list.width() << "x" << list.height()
        << ", main window at " << main_frame.x() << "," << main_frame.y() << " "
        << main_frame.width() << "x" << main_frame.height();

    // A message box over the main window.
    QtMessageBoxes boxes(&d.princ);
    std::uint32_t transient_for = 0;
    std::vector<std::string> actions;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        const auto id = static_cast<std::uint32_t>(box->winId());
        actions = x.AtomNames(id, "_NET_WM_ALLOWED_ACTIONS");
        if (actions.empty()) return;
        transient_for = x.TransientFor(id);
        poll.stop();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    boxes.ShowMessage("Senha não confere.");
    EXPECT_EQ(transient_for, main);
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));
}

}  // namespace
}  // namespace daduzo::testing
