#include "bus_services.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutexLocker>

namespace daduzo::testing {

std::vector<NotifyCall> RecordingNotifications::Calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
}

uint RecordingNotifications::Notify(const QString& app_name, uint replaces_id, const QString&,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints, int) {
    QMutexLocker lock(&mutex_);
    calls_.push_back({app_name, replaces_id, summary, body, actions, hints});
    return next_id_++;
}

QStringList RecordingNotifications::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

std::vector<uint> RecordingNotifications::Closed() const {
    QMutexLocker lock(&mutex_);
    return closed_;
}

// As a real service: the closed notification is announced (reason 3, closed
// by a call).
void RecordingNotifications::CloseNotification(uint id) {
    {
        QMutexLocker lock(&mutex_);
        closed_.push_back(id);
    }
    emit NotificationClosed(id, 3);
}

QStringList FakeTrayHost::RegisteredStatusNotifierItems() const {
    QMutexLocker lock(&mutex_);
    return items_;
}

QString FakeTrayHost::ItemService() const {
    QMutexLocker lock(&mutex_);
    return sender_;
}

// Qt registers with its own bus name (or a path, then the sender counts).
void FakeTrayHost::RegisterStatusNotifierItem(const QString& service) {
    QMutexLocker lock(&mutex_);
    items_ << service;
    sender_ = service.startsWith(QLatin1Char('/')) ? message().service() : service;
}

void FakeTrayHost::RegisterStatusNotifierHost(const QString&) {}

BusServices::BusServices(const QString& bus_address)
    : connection_(QDBusConnection::connectToBus(bus_address, QStringLiteral("test-services"))) {
    thread_.start();
}

// The connection is left open: a later instance in the same process reuses it.
BusServices::~BusServices() {
    connection_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    connection_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    thread_.quit();
    thread_.wait();
}

// Registered first, then moved: the registration gives the object a child
// (Qt's signal relay), which can only be made on the object's own thread.
bool BusServices::StartNotifications() {
    const bool ok = connection_.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &notifications_,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    notifications_.moveToThread(&thread_);
    return ok && connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

bool BusServices::StartTrayHost() {
    const bool ok = connection_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &tray_,
                                               QDBusConnection::ExportAllSlots |
                                                   QDBusConnection::ExportAllSignals |
                                                   QDBusConnection::ExportAllProperties);
    tray_.moveToThread(&thread_);
    return ok && connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void BusServices::Click(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    connection_.send(signal);
}

}  // namespace daduzo::testing
