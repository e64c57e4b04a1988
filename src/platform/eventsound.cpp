#include "platform/eventsound.h"

#include <canberra.h>

namespace kel {

namespace {

// Every sound of the program plays under one id, so an empty alias can stop them all.
constexpr uint32_t SoundId = 1;

} // namespace

struct TEventSounds::TContext
{
    ca_context *Ctx = nullptr;
    ~TContext()
    {
        if (Ctx)
            ca_context_destroy(Ctx);
    }
};

QString DesktopSoundName(const QString &Alias)
{
    if (Alias == QLatin1String("KMSelect"))
        return QStringLiteral("audio-volume-change");
    if (Alias == QLatin1String("KMTrigger"))
        return QStringLiteral("complete");
    if (Alias == QLatin1String("KMQuery"))
        return QStringLiteral("window-question");
    return {};
}

TEventSounds::TEventSounds(const QString &Driver) : FDriver(Driver) {}

TEventSounds::~TEventSounds() = default;

bool TEventSounds::ensureOpen()
{
    if (FState != 0)
        return FState == 1;
    FState = -1;
    auto context = std::make_unique<TContext>();
    if (ca_context_create(&context->Ctx) != CA_SUCCESS)
        return false;
    if (!FDriver.isEmpty() &&
        ca_context_set_driver(context->Ctx, FDriver.toUtf8().constData()) != CA_SUCCESS)
        return false;
    ca_context_change_props(context->Ctx, CA_PROP_APPLICATION_NAME, "Kelmorat", nullptr);
    if (ca_context_open(context->Ctx) != CA_SUCCESS)
        return false;
    FContext = std::move(context);
    FState = 1;
    return true;
}

void TEventSounds::Play(const QString &Alias)
{
    if (Alias.isEmpty()) {
        if (FContext)
            ca_context_cancel(FContext->Ctx, SoundId);
        return;
    }
    const QString name = DesktopSoundName(Alias);
    if (name.isEmpty() || FSilent.contains(Alias) || !ensureOpen())
        return;
    // Asynchronous: the call never waits for the sound. A sound that cannot be played (no
    // device, or none in the theme) is not tried again, so a machine without sound is asked
    // once per sound.
    if (ca_context_play(FContext->Ctx, SoundId, CA_PROP_EVENT_ID, name.toUtf8().constData(),
                        CA_PROP_EVENT_DESCRIPTION, Alias.toUtf8().constData(),
                        nullptr) != CA_SUCCESS)
        FSilent.insert(Alias);
}

} // namespace kel
