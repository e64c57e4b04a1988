#include "acquisition/rdthread.h"

namespace kel {

using namespace d3xx;

namespace {
template <size_t... I>
std::array<TFTEvent, sizeof...(I)> MakeEvents(TEventGroup &Group, std::index_sequence<I...>)
{
    return {{((void)I, TFTEvent(Group))...}};
}
} // namespace

TRdThread::TRdThread(TFTD3XX &Lib, FT_HANDLE Handle)
    : m_lib(Lib), m_slotEvents(MakeEvents(m_group, std::make_index_sequence<SlotCount>{})),
      m_commandEvent(m_group), m_ackEvent(m_group), m_wakeEvent(m_group), m_handle(Handle)
{
    for (uint32_t i = 0; i < SlotCount; ++i)
        m_overlapped[i].Event = &m_slotEvents[i];
    m_thread = std::thread([this] { Execute(); });
}

TRdThread::~TRdThread()
{
    // The thread ends before the records are released: it must not queue into them again.
    Terminate();
    WaitFor();
    ReleasePipe();
}

void TRdThread::Terminate()
{
    m_terminated = true;
    m_wakeEvent.Set();
}

void TRdThread::WaitFor()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TRdThread::ReleasePipe()
{
    if (!m_handle)
        return;
    m_status = m_lib.FT_AbortPipe(m_handle, Pipe);
    for (TFTOverlapped &ov : m_overlapped)
        m_lib.FT_ReleaseOverlapped(m_handle, ov);
    m_handle = 0;
    m_running = false;
}

bool TRdThread::SendCommand(uint8_t Command)
{
    m_ackEvent.Wait(0);
    m_command = Command;
    m_commandEvent.Set();
    return m_ackEvent.Wait(AckTimeoutMs);
}

bool TRdThread::StartReading()
{
    return SendCommand(0);
}

bool TRdThread::Drain()
{
    return m_running && SendCommand(2);
}

bool TRdThread::Deliver(bool TakeSignal)
{
    TFTOverlapped &ov = m_overlapped[m_slot];
    uint32_t count = 0;
    const FT_STATUS result = m_lib.FT_GetOverlappedResult(m_handle, ov, count, false);
    if (result == FT_IO_INCOMPLETE)
        return false;
    if (TakeSignal)
        m_slotEvents[m_slot].Wait(0);
    if (result == FT_OK && m_callback)
        m_callback(m_buffers[m_slot].data(), count);
    uint32_t queued = 0;
    m_status = m_lib.FT_ReadPipe(m_handle, Pipe, m_buffers[m_slot].data(), BufferSize, queued, &ov);
    m_slot = (m_slot + 1) % SlotCount;
    return true;
}

bool TRdThread::StopReading()
{
    const bool acked = SendCommand(1);
    if (!acked) {
        // A reader still busy must finish before its records go away.
        Terminate();
        WaitFor();
    }
    ReleasePipe();
    return acked;
}

void TRdThread::Execute()
{
    m_running = false;
    while (!m_terminated) {
        TFTEvent *slotEvent = m_running ? &m_slotEvents[m_slot] : nullptr;
        const int32_t woke = WaitForAnyEvent({&m_commandEvent, slotEvent, &m_wakeEvent}, 1000);
        if (woke == 1) {
            Deliver(false);
        } else if (woke == 0) {
            const uint8_t command = m_command;
            if (command == 0) {
                // A second start re-queues from slot 0: the reads still queued go first, or
                // they would complete into buffers that were queued again.
                if (m_running)
                    m_status = m_lib.FT_AbortPipe(m_handle, Pipe);
                m_slot = 0;
                for (uint32_t i = 0; i < SlotCount; ++i) {
                    m_status = m_lib.FT_InitializeOverlapped(m_handle, m_overlapped[i]);
                    uint32_t queued = 0;
                    m_status = m_lib.FT_ReadPipe(m_handle, Pipe, m_buffers[i].data(), BufferSize,
                                                 queued, &m_overlapped[i]);
                }
                m_running = true;
                m_ackEvent.Set();
            } else if (command == 1) {
                m_ackEvent.Set();
                return;
            } else if (command == 2) {
                // Completed reads in slot order; each one's signal goes with it.
                while (m_running && Deliver(true)) {
                }
                m_ackEvent.Set();
            } else {
                m_ackEvent.Set();
            }
        }
    }
}

} // namespace kel
