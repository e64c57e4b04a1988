#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

namespace kel {

// The program's event sounds played through the desktop's sound theme (libcanberra with
// freedesktop sound names). Without a sound device or theme sound nothing is heard and
// nothing is reported: a sound never fails a caller and never waits for the device.
class TEventSounds
{
public:
    // Driver: the libcanberra driver to use; empty for the system's choice.
    explicit TEventSounds(const QString &Driver = QString());
    ~TEventSounds();
    TEventSounds(const TEventSounds &) = delete;
    TEventSounds &operator=(const TEventSounds &) = delete;

    // Plays the sound of an application alias ("KMSelect", "KMTrigger", "KMQuery");
    // an empty alias stops the sounds still playing. Unknown aliases play nothing.
    void Play(const QString &Alias);
    // Whether a sound context could be opened (false until the first sound).
    bool Open() const { return FState == 1; }
    // Whether an alias failed to play and is no longer tried.
    bool Silenced(const QString &Alias) const { return FSilent.contains(Alias); }

private:
    bool ensureOpen();

    struct TContext;
    std::unique_ptr<TContext> FContext;
    QString FDriver;
    QSet<QString> FSilent; // aliases that could not be played
    int32_t FState = 0;    // 0 not tried, 1 open, -1 no sound
};

// The freedesktop sound name of an application alias; empty when it has none.
QString DesktopSoundName(const QString &Alias);

} // namespace kel
