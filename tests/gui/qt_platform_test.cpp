// The Qt message boxes (titles, icons, texts, answers) and the event loop's
// guard that turns an escaping exception into the error report.
#include "ui/qt/qt_platform.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "gui_fixture.h"
#include "ui/qt/qt_event_loop.h"

namespace daduzo::testing {
namespace {

TEST(QtPlatformGui, MessageBoxesShowTheirTitlesIconsAndTexts) {
    QtMessageBoxes boxes;
    SeenBox seen;

    AnswerNextBox(seen, QMessageBox::Ok);
    boxes.ShowMessage("Senha não confere.");
    EXPECT_EQ(seen.title, "Daduzo 2.0");
    EXPECT_EQ(seen.text, "Senha não confere.");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);

    AnswerNextBox(seen, QMessageBox::Ok);
    boxes.ShowWarning("Atenção",
                      "Nenhuma fila selecionada.\r\nSeleciona a(s) fila(s) para Continuar!");
    EXPECT_EQ(seen.title, "Atenção");
    EXPECT_EQ(seen.text, "Nenhuma fila selecionada.\nSeleciona a(s) fila(s) para Continuar!");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);

    AnswerNextBox(seen, QMessageBox::No);
    EXPECT_FALSE(boxes.AskYesNo("Atenção", "Deseja Continuar?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons.size(), 2);
    AnswerNextBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(boxes.AskYesNo("Atenção", "Deseja Continuar?"));

    QtErrorReport errors;
    AnswerNextBox(seen, QMessageBox::Ok);
    errors.ReportError("Cannot open file \"/x/config.ini\". No such file or directory");
    EXPECT_EQ(seen.title, "Daduzo 2.0");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

// What a box was parented to and whether it stays on top, noted as it opens.
struct BoxPlace {
    QWidget* parent = nullptr;
    bool on_top = false;
    Qt::TextFormat format = Qt::AutoText;
};
void NoteNextBox(BoxPlace& place) {
    QTimer::singleShot(5, [&place] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return NoteNextBox(place);
        place.parent = box->parentWidget();
        place.on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        place.format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
}

// A box opens over the window it belongs to, and stays on top with it: a
// stay-on-top window would otherwise hide the box that waits for an answer.
TEST(QtPlatformGui, ABoxIsAboveTheWindowItBelongsTo) {
    QWidget main;
    main.setWindowFlag(Qt::WindowStaysOnTopHint);
    main.show();
    QWidget dialog(&main, Qt::Window | Qt::WindowStaysOnTopHint);
    dialog.show();
    QtMessageBoxes main_boxes(&main), dialog_boxes(&dialog);
    BoxPlace place;

    NoteNextBox(place);
    dialog_boxes.ShowMessage("Senha não confere.");
    EXPECT_EQ(place.parent, &dialog);
    EXPECT_TRUE(place.on_top);
    EXPECT_EQ(place.format, Qt::PlainText);

    NoteNextBox(place);
    main_boxes.ShowWarning("Atenção", "<b>x</b>");
    EXPECT_EQ(place.parent, &main);
    EXPECT_TRUE(place.on_top);
    EXPECT_EQ(place.format, Qt::PlainText);

    // A closed owner: the active window takes the box.
    dialog.hide();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    NoteNextBox(place);
    dialog_boxes.ShowMessage("Senha não confere.");
    EXPECT_EQ(place.parent, &main);
    EXPECT_TRUE(place.on_top);

    // Normal windows, normal boxes.
    main.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    main.show();
    NoteNextBox(place);
    main_boxes.ShowMessage("Agente Não definido.");
    EXPECT_EQ(place.parent, &main);
    EXPECT_FALSE(place.on_top);
}

TEST(QtPlatformGui, EventLoopTimersAndPostsRunGuarded) {
    RecordingErrorReport errors;
    QtEventLoop loop(errors);
    int ticks = 0;
    auto timer = loop.make_timer(std::chrono::milliseconds(5), [&] {
        if (++ticks == 2) throw std::runtime_error("tick failed");
    });
    timer->start();
    timer->start();  // restarting keeps the rhythm and changes nothing
    EXPECT_TRUE(timer->running());
    QTRY_VERIFY(ticks >= 3);  // the failed tick did not stop the timer
    ASSERT_GE(errors.reports.size(), 1u);
    EXPECT_EQ(errors.reports[0], "tick failed");

    std::vector<int> order;
    std::thread other([&] {
        for (int i = 0; i < 100; ++i) loop.post([&order, i] { order.push_back(i); });
    });
    other.join();
    loop.post([] { throw std::logic_error("posted failed"); });
    QTRY_COMPARE(order.size(), std::size_t(100));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
    QTRY_VERIFY(errors.reports.back() == "posted failed");
}

}  // namespace
}  // namespace daduzo::testing
