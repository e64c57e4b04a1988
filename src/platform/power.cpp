#include "platform/power.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

namespace kel {

Q_LOGGING_CATEGORY(lcPower, "kel.power")

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

struct TPowerWatcher::TInhibitor
{
    QDBusUnixFileDescriptor Fd; // released when reset
};

TPowerWatcher::TPowerWatcher(QObject *Parent) : QObject(Parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    FAvailable = bus.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleepSlot(bool)));
}

TPowerWatcher::~TPowerWatcher() = default;

void TPowerWatcher::PrepareForSleep(bool Start)
{
    if (OnNotice)
        OnNotice(Start ? 4 : 18);
}

void TPowerWatcher::SetSleepBlocked(bool Blocked)
{
    if (Blocked == FBlocked)
        return;
    FBlocked = Blocked;
    if (!Blocked) {
        FInhibitor.reset();
        return;
    }
    if (!FAvailable)
        return;
    QDBusInterface login(service, path, manager, QDBusConnection::systemBus());
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        login.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Kelmorat"),
                   QStringLiteral("A capture is running"), QStringLiteral("block"));
    if (!reply.isValid()) {
        qCInfo(lcPower) << "no sleep inhibitor:" << reply.error().message();
        return;
    }
    FInhibitor = std::make_unique<TInhibitor>();
    FInhibitor->Fd = reply.value();
}

} // namespace kel
