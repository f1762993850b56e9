#include "ui/qt/desk_bus.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <utility>

#include "ui/qt/qt_platform.h"

namespace daduzo {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
const QString kNamePrefix = QStringLiteral("org.daduzo.Daduzo.Desk");
// The running desk answers from its event loop at once; a desk that does not
// answer in this time is hung, and a second desk would not help.
constexpr int kHandOverMs = 10000;
// A desk that ends between the failed claim and the hand-over frees the name.
constexpr int kClaims = 3;

// The object path that goes with a bus name, as the application interface has it.
QString PathOf(const QString& name) {
    return QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QDBusMessage HandOver(const QString& name, const std::string& link) {
    const QString path = PathOf(name);
    if (link.empty()) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(name, path, kInterface, QStringLiteral("Activate"));
        return m << QVariantMap();
    }
    QDBusMessage m = QDBusMessage::createMethodCall(name, path, kInterface, QStringLiteral("Open"));
    return m << QStringList{ToQ(link)} << QVariantMap();
}

}  // namespace

QString DeskBusName(const std::filesystem::path& config) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(config, ec).parent_path();
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
    if (!ec) folder = resolved;
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                     QCryptographicHash::Sha256);
    return kNamePrefix + QString::fromLatin1(hash.toHex().left(16));
}

DeskBus::DeskBus(QDBusConnection bus, const std::filesystem::path& config)
    : bus_(std::move(bus)), name_(DeskBusName(config)), path_(PathOf(name_)) {}

DeskBus::~DeskBus() {
    Release();
}

void DeskBus::Release() {
    if (holds_) bus_.unregisterService(name_);
    if (exported_) bus_.unregisterObject(path_);
    holds_ = exported_ = false;
    present_ = nullptr;
}

DeskBus::Start DeskBus::ClaimOrHandOver(const std::string& link, std::string& error) {
    if (!bus_.isConnected()) return Start::kRun;
    // The object before the name: a start that finds the name finds it answering.
    exported_ = bus_.registerObject(path_, this, QDBusConnection::ExportAllSlots);
    if (!exported_) return Start::kRun;
    for (int i = 0; i < kClaims; ++i) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim =
            bus_.interface()->registerService(name_, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
        if (!claim.isValid()) return Start::kRun;  // a bus that gives no names: as without one
        if (claim.value() == QDBusConnectionInterface::ServiceRegistered) {
            holds_ = true;
            return Start::kRun;
        }
        const QDBusMessage reply = bus_.call(HandOver(name_, link), QDBus::Block, kHandOverMs);
        if (reply.type() == QDBusMessage::ReplyMessage) return Start::kHandedOver;
        // A desk that ended without answering has let the name go.
        if (bus_.interface()->isServiceRegistered(name_).value()) {
            error =
                "the desk that runs in this folder did not answer: " + FromQ(reply.errorMessage());
            return Start::kNoAnswer;
        }
    }
    error = "the desk of this folder kept ending before it could answer";
    return Start::kNoAnswer;
}

void DeskBus::Serve(std::function<void(const std::string& link)> present) {
    present_ = std::move(present);
    for (const std::string& link : std::exchange(waiting_, {})) present_(link);
}

void DeskBus::Activate(const QVariantMap&) {
    Present({});
}

void DeskBus::Open(const QStringList& uris, const QVariantMap&) {
    if (uris.isEmpty()) Present({});
    for (const QString& uri : uris) Present(FromQ(uri));
}

void DeskBus::Present(const std::string& link) {
    if (present_) {
        present_(link);
    } else {
        waiting_.push_back(link);
    }
}

}  // namespace daduzo
