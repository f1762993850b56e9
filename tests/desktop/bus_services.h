#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace daduzo::testing {

// One Notify call as the notification service received it.
struct NotifyCall {
    QString app_name;
    uint replaces_id = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// A notification service written for the tests: it records every Notify and
// CloseNotification call and answers with increasing ids. Runs on the services' own thread.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    std::vector<NotifyCall> Calls() const;
    // The ids CloseNotification was called for, in order.
    std::vector<uint> Closed() const;

  public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

  signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);

  private:
    mutable QMutex mutex_;
    std::vector<NotifyCall> calls_;
    std::vector<uint> closed_;
    uint next_id_ = 1;
};

// A tray host written for the tests: the StatusNotifierWatcher that current
// Linux desktops run, recording the items that register with it.
class FakeTrayHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

  public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const;
    // The bus name of the item that registered (empty while none did).
    QString ItemService() const;

  public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

  signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

  private:
    mutable QMutex mutex_;
    QStringList items_;
    QString sender_;
};

// The services on a connection and a thread of their own, so that the program
// under test (on the main thread) can call them while the test waits.
class BusServices {
  public:
    explicit BusServices(const QString& bus_address);
    ~BusServices();

    // Claim the well-known names; false when the bus refuses.
    bool StartNotifications();
    bool StartTrayHost();
    // The service emits ActionInvoked(id, "default"), as a click does.
    void Click(uint id);

    RecordingNotifications& Notifications() { return notifications_; }
    FakeTrayHost& TrayHost() { return tray_; }
    QDBusConnection& Connection() { return connection_; }

  private:
    QThread thread_;
    QDBusConnection connection_;
    RecordingNotifications notifications_;
    FakeTrayHost tray_;
};

}  // namespace daduzo::testing
