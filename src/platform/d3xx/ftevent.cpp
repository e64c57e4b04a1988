#include "platform/d3xx/ftevent.h"

#include <chrono>

namespace kel {

void TFTEvent::Set()
{
    {
        std::lock_guard lock(m_group.Mutex);
        m_signalled = true;
    }
    m_group.Changed.notify_all();
}

void TFTEvent::Reset()
{
    std::lock_guard lock(m_group.Mutex);
    m_signalled = false;
}

bool TFTEvent::Wait(uint32_t TimeoutMs)
{
    return WaitForAnyEvent({this}, TimeoutMs) == 0;
}

bool TFTEvent::IsSet() const
{
    std::lock_guard lock(m_group.Mutex);
    return m_signalled;
}

int32_t WaitForAnyEvent(std::initializer_list<TFTEvent *> Events, uint32_t TimeoutMs)
{
    TEventGroup *group = nullptr;
    for (TFTEvent *e : Events)
        if (e)
            group = &e->m_group;
    if (!group)
        return -1;
    int32_t found = -1;
    auto pick = [&] {
        int32_t i = 0;
        for (TFTEvent *e : Events) {
            if (e && e->m_signalled) {
                e->m_signalled = e->m_manual;
                found = i;
                return true;
            }
            ++i;
        }
        return false;
    };
    std::unique_lock lock(group->Mutex);
    group->Changed.wait_for(lock, std::chrono::milliseconds(TimeoutMs), pick);
    return found;
}

} // namespace kel
