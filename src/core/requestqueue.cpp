#include "core/requestqueue.h"

#include "core/utils_messages.h"
#include "platform/clock.h"

#include <QLoggingCategory>
#include <thread>

Q_LOGGING_CATEGORY(lcRequests, "kel.requests")

namespace kel {

std::array<TRequerecord, RequestRingSize> RequestRing;
uint8_t RequestHead = 0;
uint8_t RequestTail = 0;
uint8_t RequestCount = 0;

namespace {

uint8_t nextSlot(int Slot)
{
    return static_cast<uint8_t>((Slot + 1) % RequestRingSize);
}

bool neverMerged(uint8_t Code)
{
    return Code == REQ_RELEASECAPTURE || Code == REQ_RESUMEPOLLING || Code == REQ_RESETHW;
}

bool sameRequest(const TRequerecord &R, uint8_t Code, const QObject *Obj, const QString &Text,
                 int64_t Value, const TRequestProc &Proc)
{
    return R.Code == Code && R.Value == Value && R.Obj.data() == Obj && R.Proc == Proc &&
           R.Text == Text;
}

void writeTail(TRequerecord Req)
{
    RequestRing[RequestTail] = std::move(Req);
    ++RequestCount;
    RequestTail = nextSlot(RequestTail);
}

} // namespace

bool TRequestProc::Invoke(const QString &Text, int64_t Value) const
{
    if (!m_call || m_guard.isNull()) {
        return false;
    }
    m_call(Text, Value);
    return true;
}

bool TRequestProc::operator==(const TRequestProc &Other) const
{
    if (!m_call || !Other.m_call) {
        return !m_call && !Other.m_call;
    }
    return m_object == Other.m_object && *m_methodType == *Other.m_methodType &&
           m_method == Other.m_method;
}

bool PostRequest(uint8_t Code, QObject *Obj, const QString &Text, int64_t Value,
                 const TRequestProc &Proc)
{
    if (!neverMerged(Code)) {
        for (int i = 0, slot = RequestHead; i < RequestCount; ++i, slot = nextSlot(slot)) {
            if (sameRequest(RequestRing[slot], Code, Obj, Text, Value, Proc)) {
                return true;
            }
        }
    }
    const int limit = Code == REQ_ENDHOLD ? RequestRingSize : RequestLimit;
    TRequerecord req{Code, Value, Obj, Proc, Text};
    if (RequestCount >= limit) {
        // The whole ring can only fill up through the reserved slot, so a REQ_ENDHOLD is
        // pending already; its fields carry nothing, so this one adds nothing.
        if (Code == REQ_ENDHOLD && FindRequest(REQ_ENDHOLD) >= 0) {
            return true;
        }
        qCWarning(lcRequests, "request queue full: request %d refused", int(Code));
        return false;
    }
    writeTail(std::move(req));
    return true;
}

void FreeHeadRequest()
{
    RequestRing[RequestHead] = TRequerecord{};
    RequestHead = nextSlot(RequestHead);
    if (RequestCount > 0) {
        --RequestCount;
    }
}

bool FetchRequest(TRequerecord &Req, int32_t &Slot)
{
    if (RequestCount == 0) {
        Req = TRequerecord{};
        RequestCount = 0;
        return false;
    }
    int slot = (Slot >= 0 && Slot < RequestRingSize) ? Slot : RequestHead;
    const int32_t given = Slot;
    while (RequestCount > 0) {
        TRequerecord &r = RequestRing[slot];
        if (r.Code == REQ_TAKEN) {
            // Only the head can be freed; a taken slot elsewhere is stepped over.
            if (slot == RequestHead) {
                FreeHeadRequest();
                if (slot == given) {
                    Req = TRequerecord{};
                    return false;
                }
                slot = RequestHead;
                continue;
            }
        } else {
            Req = r;
            r.Code = REQ_TAKEN;
            Slot = slot;
            return true;
        }
        slot = nextSlot(slot);
        if (slot == RequestTail) {
            break;
        }
    }
    Req = TRequerecord{};
    return false;
}

void RequeueRequest(int32_t Slot, uint8_t Code, QObject *Obj, const QString &Text,
                    const TRequestProc &Proc, int64_t Value)
{
    if (RequestCount == 0 || Slot < 0 || Slot >= RequestRingSize ||
        RequestRing[Slot].Code != REQ_TAKEN) {
        return;
    }
    RequestRing[Slot] = TRequerecord{Code, Value, Obj, Proc, Text};
}

int32_t FindRequest(uint8_t Code)
{
    for (int i = 0, slot = RequestHead; i < RequestCount; ++i, slot = nextSlot(slot)) {
        if (RequestRing[slot].Code == Code) {
            return slot;
        }
    }
    return -1;
}

void CancelRequests(uint8_t Code)
{
    for (int i = 0, slot = RequestHead; i < RequestCount; ++i, slot = nextSlot(slot)) {
        if (RequestRing[slot].Code == Code) {
            RequestRing[slot].Code = REQ_TAKEN;
        }
    }
}

void DelayWithMessages(int32_t Ms)
{
    const int64_t start = NowMs();
    for (;;) {
        ProcessPendingMessages();
        const int64_t elapsed = NowMs() - start;
        if (elapsed > Ms) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ResetRequestQueue()
{
    RequestRing.fill(TRequerecord{});
    RequestHead = RequestTail = RequestCount = 0;
}

} // namespace kel
