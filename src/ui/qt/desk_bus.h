#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace daduzo {

// One desk per user and configuration folder. The desk that runs holds a name
// on the session bus made from its folder, with the desktop's application
// interface (org.freedesktop.Application) behind it; a later start in the
// same folder hands that desk what it was given and ends. Without a session
// bus, or where the bus refuses the name, every start runs a desk of its own,
// as it always did. User-interface thread only.
class DeskBus final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    enum class Start {
        kRun,         // this start runs the desk
        kHandedOver,  // the running desk has taken it over: end with success
        kNoAnswer,    // a desk holds the folder but did not answer
    };

    // The desk of the folder that holds `config` (config.ini).
    DeskBus(QDBusConnection bus, const std::filesystem::path& config);
    ~DeskBus() override;
    DeskBus(const DeskBus&) = delete;
    DeskBus& operator=(const DeskBus&) = delete;

    // Claims the folder or, when a desk holds it, hands that desk `link`
    // (empty: a plain start). On kNoAnswer `error` says what happened.
    Start ClaimOrHandOver(const std::string& link, std::string& error);

    // Each start handed over from now on runs `present` with its link (empty
    // for a plain start); those that arrived before run now, in order.
    void Serve(std::function<void(const std::string& link)> present);
    // Lets the folder go: a start from now on runs a desk of its own.
    void Release();

    bool Holds() const { return holds_; }
    const QString& Name() const { return name_; }

  public slots:
    // org.freedesktop.Application: a plain start, and a start with links.
    void Activate(const QVariantMap& platform_data);
    void Open(const QStringList& uris, const QVariantMap& platform_data);

  private:
    void Present(const std::string& link);

    QDBusConnection bus_;
    QString name_;
    QString path_;
    bool exported_ = false;
    bool holds_ = false;
    std::function<void(const std::string&)> present_;
    std::vector<std::string> waiting_;
};

// The bus name of the desk whose config.ini is `config`: one per folder, the
// folder's path resolved first, so that every way of naming it agrees.
QString DeskBusName(const std::filesystem::path& config);

}  // namespace daduzo
