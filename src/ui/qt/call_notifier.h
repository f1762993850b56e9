#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "ui/alert_view.h"

class QDBusPendingCallWatcher;

namespace daduzo {

// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Calls never wait: a
// missing service or bus only means no notification. Clicking one of ours
// runs on_click. User-interface thread only.
class CallNotifier final : public QObject {
    Q_OBJECT

  public:
    CallNotifier(QDBusConnection bus, std::function<void()> on_click);

    void Notify(const IncomingCall& call);
    // Closes the last notification; one still on its way is closed as soon
    // as the service names it.
    void Withdraw();

  private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    void Sent(QDBusPendingCallWatcher* watcher);
    void Send(const IncomingCall& call);
    void Close(uint id);

    QDBusConnection bus_;
    std::function<void()> on_click_;
    QSet<uint> ours_;                     // notifications shown and not yet closed
    uint last_ = 0;                       // replaced by the next call's notification
    bool sending_ = false;                // a Notify not answered yet
    std::optional<IncomingCall> queued_;  // the next call's, sent after it
    bool withdraw_ = false;               // asked while one was on its way
};

}  // namespace daduzo
