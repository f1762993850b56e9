// The number display in each state the agent meets: nothing overlaps, no
// clock is cut, the ringing word and a refusal's reason can be read, all in
// the 476 x 120 window.
#include <gtest/gtest.h>

#include <QLabel>

#include "gui_fixture.h"
#include "ui/qt/elided_label.h"

namespace daduzo::testing {
namespace {

// The single ellipsis character an elided label puts where it cuts its text; the clock checks
// below require it directly before " - " and the clock.
const QString kEllipsis = QStringLiteral("\u2026");

// The clock at the end of a clock label's text: after its last " - ".
QString ClockOf(const QString& text) {
    // lastIndexOf takes the last separator, so a reason that itself contains " - " still yields
    // only the clock. Example: "Treinamento - 01:05" gives at = 11 and mid(14) = "01:05".
    const qsizetype at = text.lastIndexOf(QStringLiteral(" - "));
    // A call clock such as "1439:59" has no separator, so at is -1 and the whole text counts as
    // the clock.
    return at < 0 ? text : text.mid(at + 3);
}

// One row of the state table: a name for SCOPED_TRACE, the steps that produce the state, and text
// LNumeroSecund must still show.
struct DisplayState {
    const char* name;
    // Fills the state and tells the presenter, as the lower layers do.
    std::function<void(Desktop&)> show;
    // Checked with contains on the shown text, so it may be only the part of the full text that
    // has to survive eliding.
    const char* secund_shows;  // a part of LNumeroSecund that must be drawn
};

// The presenter is told only after every field is set, so it redraws from one complete state.
void Call(Desktop& d, const char* bina, const char* fila, const char* consulta = "") {
    d.state.StatusLogin = "Logado";
    d.state.Bina = bina;
    d.state.BinaFila = fila;
    d.state.Consulta = consulta;
    d.frmPrinc.StatusApplied();
}

// The pause clock text is given after StatusApplied, so it lands on a display already switched to
// the paused state.
void Paused(Desktop& d, const char* clock) {
    d.state.EmPausa = "S";
    d.frmPrinc.StatusApplied();
    d.frmPrinc.PauseClockShown(clock);
}

// Joined with " - " and a clock, this gives the clock labels a reason long enough that any cut
// must fall inside the reason.
const char kLongReason[] = "Reunião com a supervisão de qualidade e treinamento";
// A refusal reason the refusal test expects not to fit on LNumeroSecund, so it is read from the
// tool tip instead.
const char kRefusal[] =
    "Authentication failed: user daduzo is not allowed to log in from 10.20.30.40";

TEST(NumberDisplayGui, EveryStateShowsItsTextsWithoutOverlapOrACutClock) {
    const DisplayState states[] = {
        {"ringing", [](Desktop& d) { Call(d, "11988887777", "suporte chamando"); },
         "suporte chamando"},
        {"ringing from a long queue name",
         [](Desktop& d) {
             // The queue name may be elided here, but " chamando" must still be visible.
             Call(d, "11988887777", "atendimento_comercial_regional_sao_paulo_capital chamando");
         },
         " chamando"},
        {"ringing while paused",
         [](Desktop& d) {
             Call(d, "11988887777", "suporte chamando");
             // The pause comes after the ring, and the ringing word must still show.
             Paused(d, "Treinamento - 01:05");
         },
         " chamando"},
        {"a call with its clock",
         [](Desktop& d) {
             Call(d, "551133334444", "vendas_corporativas_grandes_contas");
             // A seven-character clock, wider than mm:ss, on a label beside a long queue name.
             d.frmPrinc.CallClockShown("1439:59");
         },
         "vendas"},
        {"paused with the longest reason",
         [](Desktop& d) { Paused(d, (std::string(kLongReason) + " - 1439:59").c_str()); }, ""},
        {"paused with a short reason", [](Desktop& d) { Paused(d, "Treinamento - 00:12"); }, ""},
        {"consultation during a pause",
         [](Desktop& d) {
             // The third argument fills Consulta, and LNumeroSecund is expected to show it after
             // "C: ".
             Call(d, "11988887777", "suporte", "11955554444");
             d.frmPrinc.CallClockShown("125:00");
             Paused(d, (std::string(kLongReason) + " - 12:34").c_str());
         },
         "C: 11955554444"},
        {"music on hold during a pause",
         [](Desktop& d) {
             // With this Consulta value, LNumeroSecund is expected to read "Em música".
             Call(d, "11988887777", "suporte", "9997");
             d.frmPrinc.CallClockShown("02:15");
             Paused(d, "Treinamento - 12:34");
         },
         "Em música"},
        {"refused",
         [](Desktop& d) {
             // The refusal is stamped with the desktop loop's own clock.
             d.frmPrinc.AmiChanged({AmiHealth::State::kRefused, kRefusal, d.loop.clock().now()});
         },
         ""},
        {"lost while paused",
         [](Desktop& d) {
             Paused(d, "Almoço - 04:31");
             // The link goes down with no time given, and the next pause tick must not replace
             // "Reconectando...".
             d.frmPrinc.AmiChanged({AmiHealth::State::kDown, "Connection refused", {}});
             d.frmPrinc.PauseClockShown("Almoço - 04:32");  // the clock's next tick
         },
         "Reconectando..."},
    };
    // A fresh Desktop for each state, so nothing drawn for one state carries into the next.
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        Desktop d;
        d.frmPrinc.FormCreate([] {});
        d.princ.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
        s.show(d);
        // The window keeps its size whatever the texts are, so only eliding can make them fit.
        EXPECT_EQ(d.princ.size(), QSize(476, 120));

        // Only Shape2's direct children are compared, and each must lie wholly inside it.
        auto* shape = Find<QWidget>(d.princ, "Shape2");
        struct Part {
            QString name;
            QRect rect;
        };
        std::vector<Part> parts;
        for (QWidget* w : shape->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* label = qobject_cast<ElidedLabel*>(w);
            // Hidden widgets and empty elided labels draw nothing, so their geometry is left out
            // of both checks.
            if (w->isHidden() || (label && label->text().isEmpty())) continue;
            parts.push_back({w->objectName(), w->geometry()});
            EXPECT_TRUE(shape->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
        // Every unordered pair is compared once; for example, 5 parts give 10 pairs.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                EXPECT_FALSE(parts[i].rect.intersects(parts[j].rect))
                    << parts[i].name.toStdString() << " overlaps " << parts[j].name.toStdString();
            }
        }

        for (const char* name : {"LNumeroTime", "LNumeroSecundTime"}) {
            auto* clock = Find<ElidedLabel>(d.princ, name);
            if (clock->text().isEmpty()) continue;
            const QString shown = clock->ShownText();
            // The shown text must end with the whole clock, so eliding never cuts it. Example: a
            // long reason with " - 1439:59" must still end in "1439:59".
            EXPECT_TRUE(shown.endsWith(ClockOf(clock->text())))
                << name << ": " << shown.toStdString();
            // The shown text's pixel width must fit inside the label's contents rectangle.
            EXPECT_LE(clock->fontMetrics().horizontalAdvance(shown), clock->contentsRect().width())
                << name;
            if (shown != clock->text()) {
                // The cut comes just before " - " and the clock, so only the reason is shortened.
                EXPECT_TRUE(shown.endsWith(kEllipsis + " - " + ClockOf(clock->text())))
                    << "only the reason is cut: " << shown.toStdString();
                // The tool tip then holds the full text.
                EXPECT_EQ(clock->toolTip(), clock->text());
            }
        }

        auto* numero = Find<ElidedLabel>(d.princ, "LNumero");
        EXPECT_EQ(numero->ShownText(), numero->text()) << "the number is never cut";
        auto* secund = Find<ElidedLabel>(d.princ, "LNumeroSecund");
        EXPECT_TRUE(secund->ShownText().contains(QString::fromUtf8(s.secund_shows)))
            << secund->ShownText().toStdString();
        // Whenever LNumeroSecund is elided, its tool tip carries the full text.
        if (secund->ShownText() != secund->text()) {
            EXPECT_EQ(secund->toolTip(), secund->text());
        }
    }
}

// "Login recusado" whole, and the server's reason whole: on the display when
// it fits, in its tool tip at least. The agent has to tell a wrong password
// from a server that is down.
TEST(NumberDisplayGui, ARefusalShowsItsReason) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    const struct {
        const char* reason;
        bool fits;
    } cases[] = {{"Authentication failed", true}, {kRefusal, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        d.frmPrinc.AmiChanged({AmiHealth::State::kRefused, c.reason, d.loop.clock().now()});
        EXPECT_EQ(Find<ElidedLabel>(d.princ, "LNumero")->ShownText(), "Login recusado");
        auto* secund = Find<ElidedLabel>(d.princ, "LNumeroSecund");
        EXPECT_EQ(secund->text(), c.reason);
        if (c.fits) {
            EXPECT_EQ(secund->ShownText(), c.reason);
        } else {
            EXPECT_EQ(secund->toolTip(), c.reason);
        }
    }
}

}  // namespace
}  // namespace daduzo::testing
