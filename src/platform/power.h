#pragma once

// System sleep over logind's D-Bus interface: PrepareForSleep gives the notices 4 and 18; a block
// inhibitor is held while a capture runs, the counterpart of a denied suspend query. Without a
// system bus nothing happens.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace kel {

// System sleep as the program sees it, over logind's D-Bus interface where a system bus
// exists (nothing happens otherwise). The notices are those the main form handles:
// 4 the system is about to sleep, 18 it has resumed. While sleep is blocked (a capture
// runs) a logind block inhibitor is held, so the system does not sleep at all: the
// counterpart of a denied suspend query.
class TPowerWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TPowerWatcher(QObject *Parent = nullptr);
    ~TPowerWatcher() override;

    // Whether logind was reached.
    bool Available() const { return FAvailable; }
    // Holds (true) or releases (false) the sleep inhibitor.
    void SetSleepBlocked(bool Blocked);
    bool SleepBlocked() const { return FBlocked; }

    std::function<void(int32_t Notice)> OnNotice;

    // logind's PrepareForSleep signal: true before sleeping, false after resuming.
    void PrepareForSleep(bool Start);

private Q_SLOTS:
    // D-Bus signals reach only named slots.
    void prepareForSleepSlot(bool Start) { PrepareForSleep(Start); }

private:
    struct TInhibitor;
    std::unique_ptr<TInhibitor> FInhibitor;
    bool FAvailable = false;
    bool FBlocked = false;
};

} // namespace kel
