#pragma once

// Notes on this unit:
//
// TFTD3XX is our own interface with only the bridge calls the program makes (status 0 = success,
// handle 0 = none). An overlapped record carries a TFTEvent the caller gives it before
// FT_InitializeOverlapped; the library signals it when the read completes.
//
// TFTEvent is an auto-reset event; events of one TEventGroup share a mutex and condition variable
// so WaitForAnyEvent can wait on several at once (the reader waits on its command event, the
// current slot's read and a wake-up event that Terminate sets).
//
// TSimD3XX simulates devices: each fed block completes the oldest queued read of pipe 0x82 (the
// rest of a block stays for the next read); abort, release and close cancel queued reads so no
// buffer is written after it was given back.
//
// TRdThread keeps eight 512 KB reads queued and delivers them strictly in slot order. The thread
// ends before the records are released (destructor, and StopReading without acknowledgement), and
// a second start aborts the reads still queued before it re-queues from slot 0: otherwise an old
// read could complete into a buffer that was queued again.

#include "platform/d3xx/ftd3xx.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace kel {

// Keeps eight reads of the fifth generation's bulk in pipe queued while a capture streams and
// hands each completed read, in the order the reads were queued, to the callback. The callback
// runs on the reader thread and must copy the block before it returns: the buffer is queued
// again at once. About 4 MB: create it on the heap.
class TRdThread
{
public:
    static constexpr uint8_t Pipe = 0x82;
    static constexpr uint32_t SlotCount = 8;
    static constexpr uint32_t BufferSize = 524288;
    static constexpr uint32_t AckTimeoutMs = 1000;
    using TCallback = std::function<void(const uint8_t *Buffer, uint32_t Count)>;

    // Starts the thread at once, idle until StartReading.
    TRdThread(d3xx::TFTD3XX &Lib, d3xx::FT_HANDLE Handle);
    ~TRdThread();
    TRdThread(const TRdThread &) = delete;
    TRdThread &operator=(const TRdThread &) = delete;

    // Set before StartReading; the command handshake hands it to the reader thread.
    void SetCallback(TCallback Callback) { m_callback = std::move(Callback); }
    // Both true when the reader thread acknowledged within a second.
    bool StartReading();
    bool StopReading();
    // Hands every read that has completed by now to the callback before it returns (true when
    // the reader thread acknowledged): what the device sent before a command is taken before
    // its answer is awaited.
    bool Drain();
    // Ends the thread body at its next wake-up, which this brings forward.
    void Terminate();
    void WaitFor();

    bool Terminated() const { return m_terminated; }
    d3xx::FT_STATUS Status() const { return m_status; }
    bool Running() const { return m_running; }
    d3xx::FT_HANDLE Handle() const { return m_handle; }

private:
    void Execute();
    bool SendCommand(uint8_t Command);
    void ReleasePipe();
    // Hands the current slot's completed read to the callback and queues the slot again;
    // false (nothing done) while that read is still pending. TakeSignal consumes the slot's
    // event of a read found complete without waiting for it.
    bool Deliver(bool TakeSignal);

    d3xx::TFTD3XX &m_lib;
    std::array<std::array<uint8_t, BufferSize>, SlotCount> m_buffers;
    TEventGroup m_group;
    std::array<TFTEvent, SlotCount> m_slotEvents;
    std::array<d3xx::TFTOverlapped, SlotCount> m_overlapped;
    uint32_t m_slot = 0;
    std::atomic<d3xx::FT_STATUS> m_status = d3xx::FT_OK;
    TCallback m_callback;
    TFTEvent m_commandEvent;
    TFTEvent m_ackEvent;
    TFTEvent m_wakeEvent;
    d3xx::FT_HANDLE m_handle;
    std::atomic<bool> m_running = false;
    std::atomic<uint8_t> m_command = 1; // 0 start reading, 1 stop, 2 drain
    std::atomic<bool> m_terminated = false;
    std::thread m_thread;
};

} // namespace kel
