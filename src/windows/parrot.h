#pragma once

// TParrot (hold-to-repeat) lives in the window layer, not in the shell, because the windows and the
// waveform view arm it; the main form ticks it. Its callback is guarded by its owner.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QObject;

namespace kel {

// The hold-to-repeat driver of buttons and grid controls that step. A press arms it with a
// command code and a callback; the main form's 50 ms timer calls Tick, which waits 4 ticks
// (none when armed as immediate) and then runs the callback once per tick. The release
// stops it; the caller then runs one step itself when Fired is still false, so a short
// click acts once. The callback is guarded by its owner: once the owner is gone the
// driver disarms itself instead of calling it.
class TParrot
{
public:
    using TRepeatProc = std::function<void(int32_t Code)>;

    TParrot() = default;
    TParrot(const TParrot &) = delete;
    TParrot &operator=(const TParrot &) = delete;

    void StartRepeat(int32_t Code, bool Immediate, TRepeatProc Callback, QObject *Owner);
    void StopRepeat();
    void Tick();

    bool Busy() const { return FBusy; }
    bool Active() const { return FActive; }
    bool Fired() const { return FFired; }
    int32_t Code() const { return FCode; }

    // Plays or stops the select sound ("KMSelect"; an empty alias stops it) when the sound
    // preference is on. Empty: silent.
    std::function<void(const QString &Alias)> Sound;

private:
    TRepeatProc FCallback;
    QPointer<QObject> FOwner;
    bool FHasOwner = false;
    int32_t FCode = 0;
    int32_t FCountdown = 0;
    bool FBusy = false;
    bool FActive = false;
    bool FFired = false;
};

} // namespace kel
