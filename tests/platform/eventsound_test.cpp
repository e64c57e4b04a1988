#include "platform/eventsound.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(EventSounds, AliasesMapOntoDesktopSoundNames)
{
    const std::pair<const char *, const char *> cases[] = {
        {"KMSelect", "audio-volume-change"},
        {"KMTrigger", "complete"},
        {"KMQuery", "window-question"},
        {"", ""},
        {"kmselect", ""},
        {"SystemExit", ""},
    };
    for (const auto &[alias, name] : cases)
        EXPECT_EQ(DesktopSoundName(QString::fromLatin1(alias)), QString::fromLatin1(name)) << alias;
}

TEST(EventSounds, WithoutASoundDeviceEverySoundIsSilent)
{
    // A driver that does not exist stands for a machine without sound.
    TEventSounds sounds(QStringLiteral("no-such-driver"));
    sounds.Play(QString()); // stopping before anything played
    EXPECT_FALSE(sounds.Open());
    for (const char *alias : {"KMSelect", "KMTrigger", "KMQuery", "", "KMSelect"})
        sounds.Play(QString::fromLatin1(alias));
    EXPECT_FALSE(sounds.Open());
    // Unknown aliases never open a context.
    TEventSounds unused;
    unused.Play(QStringLiteral("Unknown"));
    EXPECT_FALSE(unused.Open());
}

} // namespace
} // namespace kel::test
