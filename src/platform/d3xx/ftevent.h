#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace kel {

// Events that can be waited on together share one group (one mutex and condition variable).
class TEventGroup
{
public:
    std::mutex Mutex;
    std::condition_variable Changed;
};

// An auto-reset event: a successful wait consumes the signal. A manual-reset event stays
// signalled until Reset.
class TFTEvent
{
public:
    explicit TFTEvent(TEventGroup &Group, bool ManualReset = false)
        : m_group(Group), m_manual(ManualReset)
    {}
    TFTEvent(const TFTEvent &) = delete;
    TFTEvent &operator=(const TFTEvent &) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within TimeoutMs (0: only tests and consumes).
    bool Wait(uint32_t TimeoutMs);
    bool IsSet() const;
    TEventGroup &Group() const { return m_group; }

private:
    friend int32_t WaitForAnyEvent(std::initializer_list<TFTEvent *>, uint32_t);
    TEventGroup &m_group;
    const bool m_manual;
    bool m_signalled = false;
};

// Waits until one of Events (all of one group; null entries are skipped) is signalled and
// consumes it. Returns its position in the list, the first one when several are set, or -1
// after TimeoutMs.
int32_t WaitForAnyEvent(std::initializer_list<TFTEvent *> Events, uint32_t TimeoutMs);

} // namespace kel
