/*
 * Shows a desktop notification over D-Bus for each incoming call and keeps at most one Notify in
 * flight. Each Notify passes `last_` as the id to replace, so a new call's notification takes the
 * place of the previous one. Sent stores the returned id, then sends the queued call or carries
 * out a withdraw asked meanwhile. ActionInvoked and NotificationClosed signals keep `ours_` and
 * `last_` in step with the service.
 */
#include "ui/qt/call_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "ui/qt/qt_platform.h"

namespace daduzo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr unsigned char kNormalUrgency = 1;

}  // namespace

CallNotifier::CallNotifier(QDBusConnection bus, std::function<void()> on_click)
    : bus_(std::move(bus)), on_click_(std::move(on_click)) {
    // Without a connected bus no signals are watched, and Notify returns at once as well.
    if (!bus_.isConnected()) return;
    // Any sender: the service may start (or restart) after this.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnClosed(uint, uint)));
}

// One Notify at a time: the next call's goes once the last one's id is
// known, so that it replaces it.
void CallNotifier::Notify(const IncomingCall& call) {
    if (!bus_.isConnected()) return;
    // A new call cancels a withdraw still waiting on an earlier reply.
    withdraw_ = false;
    if (sending_) {
        // Only the newest queued call is kept; an earlier one is overwritten.
        queued_ = call;
        return;
    }
    Send(call);
}

void CallNotifier::Send(const IncomingCall& call) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QStringList lines;
    if (!call.fila.empty()) lines << QStringLiteral("Fila: ") + ToQ(call.fila);
    if (!call.dac.empty()) lines << QStringLiteral("DAC: ") + ToQ(call.dac);
    const QString body = lines.join(QChar('\n'));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency)},
        {QStringLiteral("desktop-entry"), QStringLiteral("daduzo")},
    };
    // The arguments follow the Notify signature: application name, id to replace (0 for a new
    // one), icon, summary, body, action pairs, hints, and a timeout where -1 leaves it to the
    // server.
    m << QStringLiteral("Daduzo") << last_ << QStringLiteral("daduzo")
      << QStringLiteral("Ligação: ") + ToQ(call.numero) << body
      << QStringList{QStringLiteral("default"), QStringLiteral("Mostrar")} << hints
      << static_cast<int>(-1);
    sending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &CallNotifier::Sent);
}

void CallNotifier::Withdraw() {
    if (sending_) {
        withdraw_ = true;
    } else if (last_ != 0) {
        Close(last_);
    }
}

void CallNotifier::Close(uint id) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                    QStringLiteral("CloseNotification"));
    m << id;
    bus_.asyncCall(m);  // an error only means it was gone already
    // Our bookkeeping is updated at once, without waiting for the reply.
    ours_.remove(id);
    if (id == last_) last_ = 0;
}

// No service, or a refusal: nothing to show and nothing to report.
void CallNotifier::Sent(QDBusPendingCallWatcher* watcher) {
    // The watcher is deleted later because this runs inside its own finished signal.
    watcher->deleteLater();
    sending_ = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (!reply.isError()) {
        last_ = reply.value();
        ours_.insert(last_);
    }
    if (queued_) {
        // A withdraw asked after the queued call stays set and closes that call's notification
        // once its id arrives.
        Send(*std::exchange(queued_, std::nullopt));
    } else if (withdraw_) {
        withdraw_ = false;
        if (last_ != 0) Close(last_);
    }
}

void CallNotifier::OnActionInvoked(uint id, const QString&) {
    // Notifications of other applications, whose ids are not in `ours_`, are ignored.
    if (ours_.contains(id) && on_click_) on_click_();
}

void CallNotifier::OnClosed(uint id, uint) {
    ours_.remove(id);
    if (id == last_) last_ = 0;
}

}  // namespace daduzo
