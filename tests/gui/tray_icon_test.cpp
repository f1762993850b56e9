// The tray icon's states told apart by shape, at the tray's size, and the
// ringing one blinking.
#include "ui/qt/tray_icon.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "gui_fixture.h"

namespace daduzo::testing {
namespace {

constexpr TrayState kStates[] = {TrayState::kLinkDown, TrayState::kLoggedOut, TrayState::kFree,
                                 TrayState::kRinging,  TrayState::kOnCall,    TrayState::kPaused};
const char* const kNames[] = {"link down", "logged out", "free", "ringing", "on call", "paused"};

// The icon as an eye that sees no hue does: each pixel light or dark.
QImage LightAndDark(const QIcon& icon) {
    QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_Mono);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            out.setPixel(x, y, c.alpha() > 128 && qGray(c.rgb()) > 140 ? 1 : 0);
        }
    }
    return out;
}

int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixelIndex(x, y) != b.pixelIndex(x, y);
    }
    return n;
}

// Without colour every two states still look different at 22 pixels, by
// more than a stray pixel.
TEST(TrayIconGui, StatesDifferByShapeNotOnlyByHue) {
    for (std::size_t i = 0; i < std::size(kStates); ++i) {
        for (std::size_t j = i + 1; j < std::size(kStates); ++j) {
            SCOPED_TRACE(std::string(kNames[i]) + " / " + kNames[j]);
            EXPECT_GE(Differing(LightAndDark(TrayStateIcon(kStates[i])),
                                LightAndDark(TrayStateIcon(kStates[j]))),
                      6);
        }
    }
}

TEST(TrayIconGui, TheRingingIconBlinksUntilTheCallIsAnswered) {
    Desktop d;
    TrayIcon tray(d.princ);
    const auto shown = [&] { return tray.Icon().icon().pixmap(22, 22).toImage(); };
    tray.Show(TrayState::kRinging, "");
    const QImage first = shown();
    ASSERT_TRUE(WaitUntil([&] { return shown() != first; })) << "it blinks";
    ASSERT_TRUE(WaitUntil([&] { return shown() == first; })) << "and back";
    EXPECT_GT(Differing(LightAndDark(TrayStateIcon(TrayState::kRinging)),
                        LightAndDark(TrayStateIcon(TrayState::kRinging, true))),
              0)
        << "the blink is seen without colour too";

    tray.Show(TrayState::kOnCall, "");
    const QImage on_call = TrayStateIcon(TrayState::kOnCall).pixmap(22, 22).toImage();
    EXPECT_EQ(shown(), on_call);
    QTest::qWait(1200);  // more than two blinks' time
    EXPECT_EQ(shown(), on_call) << "an answered call does not blink";
}

}  // namespace
}  // namespace daduzo::testing
