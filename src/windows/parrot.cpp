/*
 * Keeps the armed callback, countdown and owner of a held button between timer ticks. StartRepeat
 * sets them, Tick uses them up, and StopRepeat drops them but leaves the fired flag readable for
 * the caller.
 */
#include "windows/parrot.h"

namespace kel {

void TParrot::StartRepeat(int32_t Code, bool Immediate, TRepeatProc Callback, QObject *Owner)
{
    FCountdown = Immediate ? 0 : 4;
    FFired = false;
    FActive = true;
    FCallback = std::move(Callback);
    FOwner = Owner;
    FHasOwner = Owner != nullptr;
    FCode = Code;
    if (Sound)
        Sound(QStringLiteral("KMSelect"));
    if (Immediate)
        Tick();
}

void TParrot::StopRepeat()
{
    FCallback = nullptr;
    FOwner = nullptr;
    FHasOwner = false;
    FActive = false;
    if (Sound)
        Sound(QString());
}

void TParrot::Tick()
{
    // A callback that runs an event loop can bring the timer back here; the nested call must not
    // fire again.
    if (FBusy)
        return;
    struct Guard
    {
        bool &b;
        ~Guard() { b = false; }
    } guard{FBusy};
    FBusy = true;
    if (FCountdown > 0) {
        --FCountdown;
        return;
    }
    if (!FCallback)
        return;
    // The QPointer turns null when its object dies; FHasOwner tells that apart from a repeat armed
    // without an owner.
    if (FHasOwner && !FOwner) {
        // The window that armed the repeat is gone.
        FCallback = nullptr;
        FActive = false;
        return;
    }
    const TRepeatProc call = FCallback; // the callback may stop or re-arm the driver
    call(FCode);
    FFired = true;
}

} // namespace kel
