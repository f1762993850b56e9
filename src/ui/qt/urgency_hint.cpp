/*
 * Sets and clears the urgency flag in a window's WM_HINTS property through X11 calls on Qt's own
 * XCB connection. Set writes the flag and records that it did. The event filter installed on the
 * window clears it on the first activation after that, and only then, so activations with no flag
 * set cost no round trip.
 */
#include "ui/qt/urgency_hint.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace daduzo {

namespace {

constexpr std::uint32_t kUrgency = 1u << 8;  // XUrgencyHint among WM_HINTS' flags
constexpr std::uint32_t kWmHintsWords = 9;

// Reads WM_HINTS, changes the flag and writes them back, on Qt's own
// connection, so that Qt's writes of the other hints are kept in order.
void WriteUrgency(const QWidget& window, bool on) {
    const QWindow* handle = window.windowHandle();
    // With no native window yet, or on another platform, the request is dropped, not deferred.
    if (!handle || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(handle->winId());
    // Zeroed so that a window with no WM_HINTS yet, or with a reply in another format, is written
    // with every other field and flag clear.
    std::uint32_t hints[kWmHintsWords] = {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWmHintsWords);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            // A shorter property copies only its own words, and a longer one is cut at nine.
            // Example: a 7-word reply (28 bytes) copies 28 bytes and leaves words 7 and 8 zero.
            const auto words = std::min<std::uint32_t>(
                static_cast<std::uint32_t>(xcb_get_property_value_length(reply)) / 4,
                kWmHintsWords);
            std::memcpy(hints, xcb_get_property_value(reply), words * 4);
        }
        // xcb allocates the reply, and it is released with free.
        std::free(reply);
    }
    const std::uint32_t flags = on ? hints[0] | kUrgency : hints[0] & ~kUrgency;
    // Clearing a flag that is already clear writes nothing. Setting always writes, even when the
    // flag is already on.
    if (flags == hints[0] && !on) return;
    hints[0] = flags;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        kWmHintsWords, hints);
    xcb_flush(c);
}

}  // namespace

UrgencyHint::UrgencyHint(QWidget& window) : window_(window) {
    window_.installEventFilter(this);
}

void UrgencyHint::Set() {
    WriteUrgency(window_, true);
    set_ = true;
}

bool UrgencyHint::eventFilter(QObject* watched, QEvent* event) {
    // set_ is reset before the write, so one activation clears the flag once and later activations
    // pass straight through.
    if (set_ && watched == &window_ && event->type() == QEvent::WindowActivate) {
        set_ = false;
        WriteUrgency(window_, false);
    }
    // The event is never swallowed, so the window still gets its activation.
    return QObject::eventFilter(watched, event);
}

}  // namespace daduzo
