// The whole program against the simulated call centre, on a desktop with a
// notification service and a tray host: a caller is told once, the tray
// follows the call.
#include <QSystemTrayIcon>

#include "bus_services.h"
#include "e2e/e2e_fixture.h"
#include "ui/qt/desktop_alerts.h"
#include "ui/qt/tray_icon.h"

namespace daduzo::testing {
namespace {

class ProgramOnADesktop : public EndToEnd {
  protected:
    void SetUp() override {
        services_ = std::make_unique<BusServices>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        ASSERT_TRUE(services_->StartNotifications());
        ASSERT_TRUE(services_->StartTrayHost());
        EndToEnd::SetUp();
    }
    void TearDown() override {
        EndToEnd::TearDown();
        services_.reset();
    }

    QString Tooltip() {
        TrayIcon* tray = program_->Alerts().Icon();
        return tray ? tray->Icon().toolTip() : QString();
    }

    std::unique_ptr<BusServices> services_;
};

TEST_F(ProgramOnADesktop, ACallerIsToldOnceAndTheTrayFollowsTheCall) {
    ASSERT_NE(program_->Alerts().Icon(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tooltip().endsWith("Deslogado"); }, kShortWait))
        << Tooltip().toStdString();
    LogInAna();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tooltip().endsWith("Livre"); }, kShortWait));

    Call("suporte", "11988887777");
    ASSERT_TRUE(Shows("LNumeroSecund", "suporte chamando"));
    auto& notes = services_->Notifications();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.Calls().size() == 1; }, kShortWait));
    EXPECT_EQ(notes.Calls()[0].summary, "Ligação: 11988887777");
    EXPECT_EQ(notes.Calls()[0].body, "Fila: suporte\nDAC: 40043001");
    EXPECT_EQ(Tooltip(), "Daduzo - Ramal: 2001\nChamando: 11988887777");

    // Answered with Enter: more refreshes of the same call, no second notification.
    QTest::keyClick(Find<QLineEdit>(Princ(), "EditNumero"), Qt::Key_Return);
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Tooltip().endsWith("Em ligação: 11988887777"); }, kShortWait));
    QTest::qWait(1000);
    EXPECT_EQ(notes.Calls().size(), 1u);
}

}  // namespace
}  // namespace daduzo::testing
