#include "signals/sigman.h"

#include "core/requestqueue.h"
#include "core/themes.h"
#include "core/utils_bits.h"
#include "core/utils_text.h"
#include "signals/signaltypes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QLoggingCategory>

namespace kel {

Q_LOGGING_CATEGORY(lcSigMan, "kel.signals")

bool SignalLoadMessages = true;

TSigMan::TSigMan()
    : TriggerModeName(TriggerModeText(TRIGMODE_ALWAYS)), DefaultBgColor(GetThemeColor(3)),
      DefaultColor(GetThemeColor(2))
{
    WindowNotifyList.SkipSender = true;
    WindowNotifyList.MembersOnly = false;
}

// The remaining lists and definitions go with the manager, without events; the lists
// first, as they read their top rows while freeing their child rows.
TSigMan::~TSigMan()
{
    FSignalLists.clear();
    FSignals.clear();
}

bool TSigMan::Closing() const
{
    return ClosingSource ? ClosingSource() : QCoreApplication::closingDown();
}

// Lists

TSignals *TSigMan::AddSignalList(const void *Owner, TNotifyReceiver *Window)
{
    FSignalLists.push_back(std::make_unique<TSignals>(this, Owner));
    FSignalLists.back()->FWindow = Window;
    if (Window)
        WindowNotifyList.Add(Window);
    return FSignalLists.back().get();
}

void TSigMan::RemoveSignalList(const void *Owner)
{
    for (const auto &l : FSignalLists) {
        if (l->Owner() == Owner && l->FWindow) {
            WindowNotifyList.Remove(l->FWindow);
            break;
        }
    }
    for (auto it = FSignalLists.begin(); it != FSignalLists.end(); ++it) {
        if ((*it)->Owner() == Owner) {
            // Other lists (the markers) must drop the child rows before they go.
            std::unique_ptr<TSignals> list = std::move(*it);
            FSignalLists.erase(it);
            list->FreeAllChildRows();
            return;
        }
    }
}

TSignals *TSigMan::GetSignalList(int32_t Index) const
{
    return Index >= 0 && Index < SignalListCount() ? FSignalLists[size_t(Index)].get() : nullptr;
}

void TSigMan::NotifyWindows(TNotifySender Sender, uint32_t Msg, int64_t Param)
{
    if (!Closing())
        WindowNotifyList.Notify(Sender, Msg, Param);
}

void TSigMan::WMRecalcSignals(TMessage &Msg)
{
    (void)Msg;
    if (!Closing())
        RebuildAllSignals();
}

// Queries

TSignal *TSigMan::GetSignal(int32_t Number) const
{
    return Number >= 0 && Number < SignalCount() ? FSignals[size_t(Number)].get() : nullptr;
}

int32_t TSigMan::IndexOfSignal(const TSignal *Signal) const
{
    for (int32_t n = 0; n < SignalCount(); ++n)
        if (FSignals[size_t(n)].get() == Signal)
            return n;
    return -1;
}

bool TSigMan::IsUniqueName(const QString &Name) const
{
    return IndexOfName(Name) < 0;
}

int32_t TSigMan::IndexOfName(const QString &Name) const
{
    for (int32_t n = 0; n < SignalCount(); ++n)
        if (FSignals[size_t(n)]->Name == Name)
            return n;
    return -1;
}

int64_t TSigMan::GetUsedChannels() const
{
    int64_t used = 0;
    for (const auto &s : FSignals)
        used |= s->BitMask;
    return used;
}

int64_t TSigMan::GetUsedChannelsExcept(const TSignal *Signal)
{
    int64_t used = 0;
    for (const auto &s : FSignals)
        if (s.get() != Signal)
            used |= s->BitMask;
    UsedExceptMask = used;
    return used;
}

bool TSigMan::FindFreeChannel(int64_t &FreeMask, int64_t &Bit) const
{
    const int32_t n = std::clamp(PodCount * ProbesPerPod, 0, 64);
    const uint64_t low = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    uint64_t used = static_cast<uint64_t>(GetUsedChannels());
    // Channels at or above n are never free.
    FreeMask = static_cast<int64_t>(low & ~used);
    if ((used & low) == low)
        used = 0;
    Bit = 1;
    for (int32_t c = 0; c < n; ++c) {
        if (!(used & (uint64_t(1) << c))) {
            Bit = static_cast<int64_t>(uint64_t(1) << c);
            break;
        }
    }
    return true;
}

QString TSigMan::TriggerModeText(int32_t Mode)
{
    switch (Mode) {
    case TRIGMODE_ALWAYS:
        return QStringLiteral("Always");
    case TRIGMODE_NEVER:
        return QStringLiteral("Never");
    case TRIGMODE_SIMPLE:
        return QStringLiteral("Simple");
    case TRIGMODE_ADVANCED:
        return QStringLiteral("Advanced");
    default:
        return QStringLiteral("?");
    }
}

// Changes

std::unique_ptr<TSignal> TSigMan::NewSignal(uint8_t Type, const QString &DecoderName)
{
    const TSignalKind *kind = FindSignalKind(Type);
    if (!kind || !kind->Create)
        return nullptr;
    const bool plots = Type == SIGTYPE_BUS || Type == SIGTYPE_BUSPLOT || Type == SIGTYPE_DECODED;
    std::unique_ptr<TSignal> s;
    try {
        s = kind->Create(plots, DecoderName);
    } catch (const std::exception &e) {
        qCWarning(lcSigMan, "creating a signal of type %d failed: %s", Type, e.what());
        return nullptr;
    }
    if (!s)
        return nullptr;
    s->Expandable = Type == SIGTYPE_BUSPLOT || Type == SIGTYPE_DECODED;
    s->ShowAsPlot = Type == SIGTYPE_BUSPLOT;
    s->LAData = CaptureData;
    s->IsChildRow = false;
    s->SetDataValid(false);
    s->BgColor = GetThemeColor(3);
    return s;
}

void TSigMan::AddNewSignal(const QString &Name, bool Enable, const QString &DecoderName,
                           uint8_t Type, bool CanDraw, bool Inverted, int64_t Mask)
{
    try {
        const QString name = MakeUniqueName(Name);
        std::unique_ptr<TSignal> s = NewSignal(Type, DecoderName);
        if (!s)
            return;
        s->Name = name;
        s->Color = DefaultColor;
        s->BgColor = DefaultBgColor;
        s->ParserCfgFwv = 2;
        s->ParserFwv = 2;
        s->SetBitMask(Mask);
        s->SetEnabled(Enable && CountBits(Mask) > 0);
        s->Inverted = Inverted;
        s->CanDraw = CanDraw;
        s->SetDataValid(false);
        s->SavedGroupCount = s->GetChanGroupCount();
        s->AssignChanGroupMasks();
        s->ValidateDefinition();
        FSignals.push_back(std::move(s));
    } catch (const std::exception &e) {
        qCWarning(lcSigMan, "adding signal %s failed: %s", qUtf8Printable(Name), e.what());
        return;
    }
    Broadcast(SIGEV_ADDED, SignalCount() - 1);
}

void TSigMan::CreateSignal(QObject *Form, uint8_t Type, const QString &Name)
{
    int64_t freeMask = 0;
    int64_t bit = 1;
    FindFreeChannel(freeMask, bit);
    const int32_t count = SignalCount();
    AddNewSignal(Name, true, Name, Type, true, false, bit);
    if (SignalCount() > count)
        PostRequest(REQ_EDITSIGNAL, Form, QStringLiteral("NEW"), SignalCount() - 1);
}

void TSigMan::DeleteSignal(int32_t Number)
{
    TSignal *s = GetSignal(Number);
    if (!s)
        return;
    Broadcast(SIGEV_DELETING, Number);
    for (int32_t l = SignalListCount() - 1; l >= 0; --l) {
        TSignals *list = FSignalLists[size_t(l)].get();
        for (int32_t r = list->Count() - 1; r >= 0; --r) {
            if (list->GetSignal(r) == s) {
                list->DeleteRow(r);
                list->Notify(SIGEV_ROWREMOVED, r);
            }
        }
    }
    Broadcast(SIGEV_DELETED, Number);
    if (HotSignal == s)
        HotSignal = nullptr;
    FSignals.erase(FSignals.begin() + Number);
    Broadcast(SIGEV_AFTERDELETE, Number);
}

void TSigMan::DeleteAllSignals()
{
    for (int32_t l = SignalListCount() - 1; l >= 0; --l) {
        FSignalLists[size_t(l)]->RemoveAllChildRows();
        FSignalLists[size_t(l)]->Clear();
    }
    for (int32_t n = SignalCount() - 1; n >= 0; --n)
        DeleteSignal(n);
}

void TSigMan::MoveSignal(int32_t From, int32_t To)
{
    if (!GetSignal(From))
        return;
    Broadcast(SIGEV_MOVING, From);
    if (To >= 0 && To < SignalCount()) {
        auto s = std::move(FSignals[size_t(From)]);
        FSignals.erase(FSignals.begin() + From);
        FSignals.insert(FSignals.begin() + To, std::move(s));
        Broadcast(SIGEV_MOVED, To);
    }
}

namespace {

// The hourglass while the edit is committed.
class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_set = false;
};

} // namespace

bool TSigMan::EditSignal(QWidget *Owner, bool &Changed, int32_t X, int32_t Y, int32_t Number)
{
    TSignal *s = GetSignal(Number);
    if (!s)
        return false;
    const QString oldName = s->Name;
    // Without a settings form there are no recorded names to keep in step.
    TSignals *setupList = Setup ? Setup->SignalList() : nullptr;
    const int32_t row = setupList ? setupList->IndexOfSignal(s) : -1;
    if (Setup && !Setup->SaveSignalNames())
        return false;

    s->PreviewDecoding = true;
    s->ProcessingLimit = 0;
    s->PreviewProcessedTo = -1;
    s->PreviewLimit = 0;
    bool changed = Changed;
    bool confirmed = false;
    try {
        confirmed = s->EditProperties(Owner, changed, X, Y);
    } catch (...) {
        Changed = changed;
        s->PreviewDecoding = false;
        throw;
    }
    Changed = changed;
    s->PreviewDecoding = false;

    WaitCursor wait;
    if (confirmed) {
        if (s->Name != oldName) {
            const QString wanted = s->Name;
            s->Name = QStringLiteral("Renaming...");
            s->Name = MakeUniqueName(wanted);
        }
        if (Setup) {
            Setup->RefreshSignals(true);
            Setup->RenameSignal(row, s->Name);
            Setup->RemapTriggerSignals();
        }
    }
    return confirmed;
}

QString TSigMan::MakeUniqueName(const QString &Name) const
{
    return kel::MakeUniqueName(
        Name, [this](const QString &Candidate) { return IsUniqueName(Candidate); });
}

void TSigMan::SignalChanged(int32_t Number, uint8_t Code)
{
    if (Number >= 0 && Number != SignalCount() && !Closing())
        Broadcast(Code, Number);
}

void TSigMan::RevalidateSignal(int32_t Number, uint8_t Code)
{
    if (Number < 0 || Number == SignalCount() || Closing())
        return;
    if (TSignal *s = GetSignal(Number))
        s->ValidateDefinition();
    BuildChannelUseTable(SignalChannelModes);
    CheckAllCaptureData();
    Broadcast(Code, Number);
}

void TSigMan::RevalidateAllSignals(uint8_t Code, int32_t Index)
{
    if (Closing())
        return;
    for (const auto &s : FSignals)
        s->ValidateDefinition();
    BuildChannelUseTable(SignalChannelModes);
    CheckAllCaptureData();
    Broadcast(Code, Index);
}

void TSigMan::Broadcast(uint8_t Code, int32_t Index)
{
    if (Closing())
        return;
    if (Index < 0 && Code != SIGEV_ALLCHANGED)
        return;
    // The after-delete event carries the former number, which may be the old count.
    const bool past = Code == SIGEV_AFTERDELETE ? Index > SignalCount() : Index >= SignalCount();
    if (past && Code != SIGEV_TRIGGERMODE)
        return;
    // Receivers may add or remove lists; a list removed meanwhile is skipped.
    std::vector<TSignals *> lists;
    for (const auto &l : FSignalLists)
        lists.push_back(l.get());
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
        const bool alive = std::any_of(FSignalLists.begin(), FSignalLists.end(),
                                       [&](const auto &l) { return l.get() == *it; });
        if (alive)
            (*it)->Notify(Code, Index);
    }
    PostRequest(REQ_VIEWCHANGED, nullptr, QString(), 1);
}

void TSigMan::NotifyRowSignalFreed(TSignals *Sender, uint8_t Reason, TSignal *Signal)
{
    if (Closing() || IndexOfSignal(Signal) >= 0)
        return;
    for (int32_t l = SignalListCount() - 1; l >= 0; --l) {
        TSignals *list = FSignalLists[size_t(l)].get();
        if (list != Sender)
            list->NotifyObjectFreed(Reason, Signal);
    }
}

void TSigMan::ApplyDefaultColors(bool ForceColor, bool ForceBackground, bool SendEvents)
{
    DefaultColor = GetThemeColor(2);
    DefaultBgColor = GetThemeColor(3);
    for (int32_t n = 0; n < SignalCount(); ++n) {
        TSignal *s = FSignals[size_t(n)].get();
        if (ForceColor || s->Color == s->DefaultColor)
            s->Color = DefaultColor;
        s->DefaultColor = DefaultColor;
        if (ForceBackground || s->BgColor == s->DefaultBgColor)
            s->BgColor = DefaultBgColor;
        s->DefaultBgColor = DefaultBgColor;
        if (SendEvents)
            RevalidateSignal(n, SIGEV_COLORCHANGED);
    }
}

// Whole set

void TSigMan::ClearAllData()
{
    for (const auto &s : FSignals)
        s->ClearData();
}

void TSigMan::RebuildAllSignals()
{
    int32_t n = 0;
    int32_t count = SignalCount();
    while (n < SignalCount()) {
        FSignals[size_t(n)]->ProcessCapture();
        ++n;
        if (SignalCount() != count) {
            count = SignalCount();
            n = 0;
        }
    }
}

void TSigMan::BuildChannelUseTable(TChannelModes &Table) const
{
    Table.fill(0);
    for (const auto &s : FSignals)
        if (s->Enabled)
            s->MergeChannelModes(Table);
}

void TSigMan::CheckAllCaptureData()
{
    for (const auto &s : FSignals)
        s->CheckCaptureChannels();
}

} // namespace kel
