#pragma once

// Notes on this unit:
//
// The 32-slot ring and its globals (RequestRing, RequestHead, RequestTail, RequestCount) with the
// REQ_* codes 0 to 48; ResetRequestQueue() for tests. The dispatcher (main form) executes the
// codes.
//
// Obj is a QPointer<QObject>; a REQ_CALL procedure is a TRequestProc: a method bound to its
// object, guarded (the call does nothing once the object, or the QObject given as guard, is gone)
// and compared by object and method, so calls of one method on different objects are never merged.
//
// No deadlock: ordinary requests may occupy 31 slots (counting the one being executed); the 32nd
// is kept for REQ_ENDHOLD, so a REQ_HOLD at the head of a full queue can always be ended. The ring
// can only become completely full through that slot, so a full ring always holds a pending
// REQ_ENDHOLD, and a further one is merged into it. Any other refused request is logged (category
// kel.requests) and PostRequest returns false, so callers of saving and closing can act at once
// instead of losing the request.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>

namespace kel {

// Deferred request codes. The queue treats REQ_NONE, REQ_TAKEN and the three
// never-merged codes 44 to 46 specially; the main form's dispatcher executes the rest.
// Codes 2, 5, 9 and 17 are not used.
enum : uint8_t
{
    REQ_NONE = 0,
    REQ_TAKEN = 1,
    REQ_FORCECONFIG = 3,
    REQ_EDITSIGNAL = 4,
    REQ_OPENPROJECT = 6,
    REQ_SAVEPROJECT = 7,
    REQ_CHANGEHWMODE = 8,
    REQ_SETCHANSELHDR = 10,
    REQ_CLOSEAPP = 11,
    REQ_TERMINATE = 12,
    REQ_CALL = 13,
    REQ_SAVECAPTURE = 14,
    REQ_UPDATEHISTORYBAR = 15,
    REQ_REFRESHWINDOWS = 16,
    REQ_HOLD = 18,
    REQ_ENDHOLD = 19,
    REQ_DELAY = 20,
    REQ_CONFIGCHANGED = 21,
    REQ_VIEWCHANGED = 22,
    REQ_CLEARMODIFIED = 23,
    REQ_DELAYEDMODIFIED = 24,
    REQ_HISTORYSEARCH = 25,
    REQ_STEPCAPTURE = 26,
    REQ_SHOWCAPTUREID = 27,
    REQ_SHOWCAPTUREINDEX = 28,
    REQ_REDISPLAY = 29,
    REQ_OPENSTATUSWIN = 30,
    REQ_CLOSESTATUSWIN = 31,
    REQ_CLONESETTINGS = 32,
    REQ_SIGNALSINCOMPLETE = 33,
    REQ_PROJECTLOADED = 34,
    REQ_DELETESEARCH = 35,
    REQ_CLOSEWINDOW = 36,
    REQ_DELETEWINDOW = 37,
    REQ_PARSERINFO = 38,
    REQ_CLEARHISTORY = 39,
    REQ_DELETEBOOKMARKED = 40,
    REQ_DELETEUNBOOKMARKED = 41,
    REQ_DELETEUNDISPLAYED = 42,
    REQ_DELETEDISPLAYED = 43,
    REQ_RELEASECAPTURE = 44,
    REQ_RESUMEPOLLING = 45,
    REQ_RESETHW = 46,
    REQ_RAISEWINDOW = 47,
    REQ_MESSAGE = 48,
};

// The procedure of a REQ_CALL: a method bound to its object, called later with the
// request's Text and Value. Two procedures are equal only when both the object and the
// method are the same, so deferred calls of one method on different objects stay apart.
// The object is guarded: once it is destroyed the call does nothing.
class TRequestProc
{
public:
    using Call = std::function<void(const QString &Text, int64_t Value)>;

    TRequestProc() = default;

    // Binds Method of a QObject; the call does nothing once the object is destroyed.
    template <class T, class M> static TRequestProc Bind(T *Obj, M Method)
    {
        static_assert(std::is_base_of_v<QObject, T>, "use BindGuarded for other objects");
        return BindGuarded(Obj, Method, Obj);
    }

    // Binds Method of Obj, called only while Guard (the QObject that owns Obj) is alive.
    // Method may belong to a base class of Obj.
    template <class T, class C>
    static TRequestProc BindGuarded(T *Obj, void (C::*Method)(), QObject *Guard)
    {
        C *obj = Obj;
        return make(obj, Method, Guard,
                    [obj, Method](const QString &, int64_t) { (obj->*Method)(); });
    }
    template <class T, class C>
    static TRequestProc BindGuarded(T *Obj, void (C::*Method)(const QString &, int64_t),
                                    QObject *Guard)
    {
        C *obj = Obj;
        return make(obj, Method, Guard, [obj, Method](const QString &Text, int64_t Value) {
            (obj->*Method)(Text, Value);
        });
    }

    // True when a procedure is bound ("Proc's code is set").
    bool IsAssigned() const { return static_cast<bool>(m_call); }
    // Calls the procedure when it is bound and its object still exists; returns whether it ran.
    bool Invoke(const QString &Text, int64_t Value) const;

    bool operator==(const TRequestProc &Other) const;

private:
    using MethodKey = std::array<unsigned char, 2 * sizeof(void *)>;

    template <class T, class M>
    static TRequestProc make(T *Obj, M Method, QObject *Guard, Call CallFn)
    {
        static_assert(sizeof(M) <= sizeof(MethodKey), "member pointer too large");
        TRequestProc p;
        p.m_object = Obj;
        p.m_guard = Guard;
        std::memcpy(p.m_method.data(), &Method, sizeof(M));
        p.m_methodType = &typeid(M);
        p.m_call = std::move(CallFn);
        return p;
    }

    const void *m_object = nullptr;
    QPointer<QObject> m_guard;
    MethodKey m_method{};
    const std::type_info *m_methodType = nullptr;
    Call m_call;
};

// One queued request. Obj is not owned; it is guarded, so a request whose object was
// destroyed meanwhile reads it as null.
struct TRequerecord
{
    uint8_t Code = REQ_NONE;
    int64_t Value = -1;
    QPointer<QObject> Obj;
    TRequestProc Proc;
    QString Text;
};

constexpr int RequestRingSize = 32;
// Ordinary requests may occupy at most this many slots (counting the one being executed);
// the last slot is kept for REQ_ENDHOLD so that a hold at the head of a full queue can
// always be ended.
constexpr int RequestLimit = RequestRingSize - 1;

// The program-wide queue. Indexes advance modulo 32.
extern std::array<TRequerecord, RequestRingSize> RequestRing;
extern uint8_t RequestHead;  // oldest occupied slot
extern uint8_t RequestTail;  // where the next request is written
extern uint8_t RequestCount; // occupied slots, counting the request being executed

// Queues a request. A duplicate of a pending request (same code, value, object,
// procedure and text; never for codes 44 to 46) is merged into it. Returns false only
// when the queue was full and the request was refused; refusals are logged.
bool PostRequest(uint8_t Code, QObject *Obj = nullptr, const QString &Text = {}, int64_t Value = -1,
                 const TRequestProc &Proc = {});

// The dispatcher's fetch: frees taken slots at the head and takes the oldest live
// request, whose slot stays occupied (marked REQ_TAKEN) until the next fetch.
bool FetchRequest(TRequerecord &Req, int32_t &Slot);

// Refills the slot just fetched, so the request is first again on the next fetch.
void RequeueRequest(int32_t Slot, uint8_t Code, QObject *Obj, const QString &Text,
                    const TRequestProc &Proc, int64_t Value);

// Slot of the oldest pending request with Code, -1 when none.
int32_t FindRequest(uint8_t Code);

// Marks every pending request with Code taken, so it is freed without being executed.
void CancelRequests(uint8_t Code);

void FreeHeadRequest();

// Returns once more than Ms whole milliseconds have passed, handling pending events
// all the while.
void DelayWithMessages(int32_t Ms);

// Empties the queue (program start; tests).
void ResetRequestQueue();

} // namespace kel
