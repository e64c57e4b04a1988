#include "search/ParsedSeq.h"

#include "core/cfgnumber.h"
#include "decoding/sigtypeparse.h"
#include "search/parsedsrchedit.h"
#include "signals/sigevents.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signallist.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace kel {

namespace {

const QString kNoMatching = QStringLiteral("{No Matching Signals}");
constexpr int32_t kNoRecord = INT32_MIN;
// Levels of the decoded-record store: frames and field records.
constexpr int32_t kFrameLevel = 0;
constexpr int32_t kRecordLevel = 1;

QString typeNameOf(TSignal &S)
{
    QString t;
    S.GetSigTypeName(t);
    return t;
}

} // namespace

TParsedSeqSrch::TParsedSeqSrch(TSigMan *SigMan)
    : TSearch(SigMan), FSignalName(kNoMatching), FTypeName(kNoMatching)
{
    if (FSignalList) {
        FSignalList->TakesStructuralEvents = true;
        FSignalList->TakesRowEvents = false;
        FSignalList->SetMerged(false);
    }
    FMarkerNum = 1;
    FFrames = CreateFrameList();
}

TParsedSeqSrch::~TParsedSeqSrch()
{
    FreeEditor();
    FFrames.reset();
}

std::unique_ptr<TSeqFrameList> TParsedSeqSrch::CreateFrameList()
{
    return std::make_unique<TSeqFrameList>(this);
}

TParsedSignal *TParsedSeqSrch::boundParsed() const
{
    return dynamic_cast<TParsedSignal *>(FBoundSignal);
}

void TParsedSeqSrch::SetParsedSignal(int32_t Index)
{
    if (!sigman || !FSignalList)
        return;
    TSignal *s = sigman->GetSignal(Index);
    if (!s)
        return;
    FSignalName = s->Name;
    FTypeName = typeNameOf(*s);
    RebuildSignalList();
    Tcfg scratch;
    FFrames->LoadFromCfg(this, scratch, QStringLiteral("dummy"), SEARCHTYPE_PARSEDSEQ);
    FFrames->SetMode(FFieldMode);
    ReconcileTerms();
}

void TParsedSeqSrch::AssignSignal(int32_t Index)
{
    if (!sigman || !FSignalList)
        return;
    TSignal *s = sigman->GetSignal(Index);
    if (!s)
        return;
    if (Index != FBoundIndex || !FBoundSignal) {
        FBoundIndex = Index;
        FSignalName = s->Name;
        FTypeName = typeNameOf(*s);
        FBoundSignal = s;
        Validate();
        FFormatNames.clear();
        FSliceTables.clear();
        s->GetPlotFields(FFormatNames, FSliceTables);
        if (FDeferred || FStatus > 2)
            FBoundIndex = -1;
        else
            ReconcileTerms();
    }
    FFrames->SetMode(FFieldMode);
    Validate();
}

void TParsedSeqSrch::RebuildSignalList()
{
    if (!sigman || !FSignalList) {
        SetStatus(SEARCHSTAT_DEFINITIONERROR);
        return;
    }
    FSignalList->Clear();
    bool bound = false;
    for (int32_t n = 0; n < sigman->SignalCount(); ++n) {
        TSignal *s = sigman->GetSignal(n);
        if (!s || s->GetSigType() != SIGTYPE_DECODED || typeNameOf(*s) != FTypeName)
            continue;
        FSignalList->AddSignal(n);
        if (s->Name == FSignalName) {
            AssignSignal(n);
            bound = true;
        }
    }
    // Without a signal of its name the search waits for it; it never takes another one.
    if (!bound) {
        FBoundSignal = nullptr;
        FBoundIndex = -1;
        FFormatNames.clear();
        FSliceTables.clear();
    }
    Validate();
}

void TParsedSeqSrch::Validate()
{
    TSignal *s = FBoundSignal;
    if (!s) {
        SetStatus(SEARCHSTAT_DEFINITIONERROR);
        FStatusText = QStringLiteral("No Signal Assigned");
        return;
    }
    s->CheckCaptureChannels();
    s->UpdateStatus();
    const int32_t code = s->StatusCode();
    SetStatus(code);
    if (code == 0) {
        FStatusText = QStringLiteral("Ready");
        return;
    }
    FStatusText = SignalStatusText(code, s->Name, s->StatusText());
    if (FStatusText.isEmpty()) {
        SetStatus(SEARCHSTAT_DEFINITIONERROR);
        FStatusText = QStringLiteral("Signal Definition Error");
    }
}

void TParsedSeqSrch::SigManEvent(uint8_t Code, int32_t Index)
{
    if (!sigman) {
        SetStatus(SEARCHSTAT_DEFINITIONERROR);
        FBoundSignal = nullptr;
        return;
    }
    TSignal *s = sigman->GetSignal(Index);
    const bool listed = s && FSignalList && FSignalList->IndexOfSignal(s) >= 0;
    switch (Code) {
    case SIGEV_DELETING:
        // Only the bound signal's deletion unbinds the search; the name stays for a rebind.
        if (s && s == FBoundSignal) {
            FBoundSignal = nullptr;
            FBoundIndex = -1;
            SetStatus(SEARCHSTAT_DEFINITIONERROR);
        }
        return;
    case SIGEV_ALLCHANGED:
        break;
    case SIGEV_RENAMED:
        if (s && s == FBoundSignal)
            FSignalName = s->Name;
        if (!listed)
            return;
        break;
    case SIGEV_DELETED:
    case SIGEV_SIGNALCHANGED:
    case SIGEV_SIGNALEDITED:
    case SIGEV_SIGNALINVALID:
    case SIGEV_ADDED:
    case SIGEV_COLORCHANGED:
        if (!listed && !(Code == SIGEV_ADDED && s && s->GetSigType() == SIGTYPE_DECODED))
            return;
        break;
    default:
        if (!FSignalList || Index < 0 || Index >= FSignalList->Count())
            return;
        break;
    }
    Validate();
    if (FDeferred && FStatus <= 2)
        ApplyStoredCfg();
    RebuildSignalList();
    DataChanged();
    if (OnChanged)
        OnChanged(this);
}

void TParsedSeqSrch::CopyTo(TSearch &Target)
{
    auto *t = dynamic_cast<TParsedSeqSrch *>(&Target);
    if (!t) {
        TSearch::CopyTo(Target);
        return;
    }
    t->FSignalName = FSignalName;
    t->FTypeName = FTypeName;
    t->FBoundIndex = FBoundIndex;
    TSearch::CopyTo(Target);
    t->FFormatNames = FFormatNames;
    t->FSliceTables = FSliceTables;
    FFrames->CopyTo(*t->FFrames);
    t->SetMode(FFieldMode);
}

void TParsedSeqSrch::SetMarkerNum(int32_t N)
{
    TSearch::SetMarkerNum(N);
    if (FFrames)
        FFrames->RefreshEditors();
}

void TParsedSeqSrch::SetMode(bool FieldMode)
{
    FFieldMode = FieldMode;
    FFrames->SetMode(FieldMode);
}

void TParsedSeqSrch::ReconcileTerms()
{
    if (FStatus > 2)
        return;
    for (int32_t f = 0; f < FFrames->Count(); ++f) {
        TSeqFieldList &fields = FFrames->GetItem(f)->fields;
        for (int32_t k = 0; k < fields.Count(); ++k)
            fields.GetItem(k)->ReconcileSlices();
    }
}

int32_t TParsedSeqSrch::GetFormatCount() const
{
    if (FDeferred || (FStatus > 2 && FStatus != 6))
        return 0;
    return int32_t(FFormatNames.size());
}

QString TParsedSeqSrch::GetFormatName(int32_t I) const
{
    if (GetFormatCount() == 0)
        return QStringLiteral("-1");
    return FFormatNames[std::clamp<qsizetype>(I, 0, FFormatNames.size() - 1)];
}

int32_t TParsedSeqSrch::GetSliceCount(int32_t Format) const
{
    if (GetFormatCount() == 0 || FSliceTables.empty() || Format < 0)
        return 0;
    return int32_t(FSliceTables[std::min(size_t(Format), FSliceTables.size() - 1)].size());
}

std::vector<int32_t> TParsedSeqSrch::GetSliceTables(int32_t Format) const
{
    if (FSliceTables.empty() || Format < 0 || size_t(Format) >= FSliceTables.size())
        return {};
    return FSliceTables[size_t(Format)];
}

void TParsedSeqSrch::FillTableChoices(int32_t Table, QStringList &List) const
{
    List.clear();
    if (TParsedSignal *p = boundParsed())
        p->GetLookupTableItems(Table, List);
}

QWidget *TParsedSeqSrch::CreateEditor(TSearchMan *Manager)
{
    manager = Manager;
    FreeEditor();
    FEditor = new TParsedSrchEdit(*this);
    return FEditor;
}

void TParsedSeqSrch::EditorShow()
{
    if (auto *e = static_cast<TParsedSrchEdit *>(FEditor.data()); e && sigman)
        e->RefreshForShow();
}

void TParsedSeqSrch::ApplyTheme()
{
    if (auto *e = static_cast<TParsedSrchEdit *>(FEditor.data()))
        e->ApplyTheme();
}

int64_t TParsedSeqSrch::GetSliceMax(int32_t Format, int32_t Slice) const
{
    TParsedSignal *p = boundParsed();
    if (!p || Slice < 0)
        return INT64_MAX;
    int32_t width = 0;
    for (int32_t f = 0; f < int32_t(p->SliceFormats.size()); ++f) {
        if (Format >= 0 && f != Format)
            continue;
        const TSliceFormats &slices = p->SliceFormats[size_t(f)];
        if (size_t(Slice) < slices.size())
            width = std::max(width, slices[size_t(Slice)].width);
    }
    return width <= 0 || width >= 63 ? INT64_MAX : (int64_t(1) << width) - 1;
}

void TParsedSeqSrch::FreeEditor()
{
    if (!FEditor)
        return;
    if (!QCoreApplication::closingDown())
        delete FEditor;
    FEditor = nullptr;
}

void TParsedSeqSrch::GetDescription(QString &Text)
{
    const QString sep = QStringLiteral("\r");
    Text = DescriptionLine(QStringLiteral("Type: Sequential")) + sep +
           DescriptionLine(QStringLiteral("Marker: M") + QString::number(FMarkerNum)) + sep +
           DescriptionLine(QStringLiteral("Search From Center: ") +
                           (FromCenter ? QStringLiteral("True") : QStringLiteral("False"))) +
           sep +
           DescriptionLine(
               QStringLiteral("Signal Name: ") +
               (FBoundSignal ? FBoundSignal->Name : QStringLiteral("No Signal Assigned"))) +
           sep + DescriptionLine(QStringLiteral("Status: ") + FStatusText);
}

void TParsedSeqSrch::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    TSearch::SaveToCfg(Cfg, Prefix);
    if (FDeferred) {
        WriteBackStored(FStoredCfg, Prefix, Cfg);
        return;
    }
    Cfg.AddStr(Prefix + QStringLiteral("signame"), FSignalName);
    Cfg.AddStr(Prefix + QStringLiteral("STname"), FTypeName);
    Cfg.AddBool(Prefix + QStringLiteral("Smode"), FFieldMode);
    FFrames->SaveToCfg(Cfg, Prefix);
}

void TParsedSeqSrch::LoadFromCfg(const Tcfg &Cfg, int32_t StoredType, const QString &Prefix)
{
    TSearch::LoadFromCfg(Cfg, StoredType, Prefix);
    FSignalName = Cfg.ReadStr(Prefix + QStringLiteral("signame"), kNoMatching);
    switch (StoredType & 0xFF) {
    case 1:
        FTypeName = QStringLiteral("I2C");
        break;
    case 2:
        FTypeName = QStringLiteral("ASYNC");
        break;
    case 3:
        FTypeName = QStringLiteral("SYNC");
        break;
    case 4:
        FTypeName = QStringLiteral("STATE");
        break;
    case 6:
        FTypeName = Cfg.ReadStr(Prefix + QStringLiteral("STname"), kNoMatching);
        break;
    default:
        FTypeName = kNoMatching;
        break;
    }
    FStoredCfg.ExtractPrefixed(Prefix, const_cast<Tcfg &>(Cfg), false);
    FStoredCfg.AddInt64(QStringLiteral("oldsearchtype"), StoredType & 0xFF);
}

void TParsedSeqSrch::ApplyStoredCfg()
{
    if (!FDeferred || FStoredCfg.Count() == 0)
        return;
    const int32_t type = ReadCfgInt(FStoredCfg, QStringLiteral("oldsearchtype"), 6);
    if (type == 6)
        FFieldMode = FStoredCfg.ReadFlag(QStringLiteral("Smode"), false);
    else
        FFieldMode = type != 1;
    FBoundIndex = -1;
    RebuildSignalList();
    Validate();
    if (FStatus > 2)
        return;
    FDeferred = false;
    Tcfg stored = FStoredCfg;
    FFrames->LoadFromCfg(this, stored, QString(), type);
    FFrames->SetMode(FFieldMode);
    // The signal was bound while deferred: take its formats now.
    FBoundIndex = -1;
    if (FBoundSignal)
        AssignSignal(sigman->IndexOfSignal(FBoundSignal));
    ReconcileTerms();
    DataChanged();
}

int64_t TParsedSeqSrch::FindNext(uint8_t Direction, uint8_t Prepared, int64_t Start,
                                 uint8_t FirstTermFree)
{
    (void)Prepared;
    if (!FSignalList || FFrames->Count() == 0)
        return Start;
    if (FSignalList->Count() == 0)
        RebuildSignalList();
    if (FSignalList->Count() == 0)
        return Start;
    const int32_t row = FSignalList->FindByName(FSignalName, 0);
    auto *sig = row >= 0 ? dynamic_cast<TParsedSignal *>(FSignalList->GetSignal(row)) : nullptr;
    if (!sig)
        return Start;
    FSearchSignal = sig;
    const int32_t level = FFieldMode ? kRecordLevel : kFrameLevel;
    TFrameObj *first = FFrames->GetItem(0);
    const auto match = [&](int32_t MatchLevel, int32_t From, int32_t End) {
        return FFieldMode ? matchFields(*first, 0, MatchLevel, End, From)
                          : matchFrames(0, From, MatchLevel, End);
    };
    bool found = false;
    if (Direction == 1) {
        FMarkerRecord = kNoRecord;
        const int32_t from = sig->GetIndexAtTime(level, false, Start) + 1;
        const int32_t end = sig->GetIndexCount(level);
        found = match(FirstTermFree ? 1 : 2, from, end);
    } else {
        int32_t s = sig->GetIndexAtTime(level, false, Start);
        const int32_t end = sig->GetIndexCount(level);
        s = std::min(s, end);
        // In field mode a match anchored at s needs the first term at record s itself: the
        // records where it does not hold are passed over by one search back.
        const TFieldObj *term = FFieldMode ? first->fields.GetItem(0) : nullptr;
        const int32_t high =
            term ? int32_t(std::max(term->operators.size(), term->operands.size())) - 1 : 0;
        for (; s >= 0; --s) {
            if (FFieldMode &&
                (!term || !sig->FindFieldMatchBack(s, 0, term->operands, high, term->operators,
                                                   term->fieldformat)))
                break;
            FMarkerRecord = kNoRecord;
            found = match(0, s, end);
            if (found && FMarkerRecord != kNoRecord &&
                sig->GetIndexTime(FMarkerRecord, kRecordLevel, true) >= Start)
                found = false;
            if (found)
                break;
        }
    }
    if (found && FMarkerRecord != kNoRecord)
        return sig->GetIndexTime(FMarkerRecord, kRecordLevel, true);
    return Start;
}

bool TParsedSeqSrch::matchFrames(int32_t A, int32_t B, int32_t Level, int32_t Limit)
{
    const TFrameObj *frame = FFrames->GetItem(A);
    if (!frame)
        return false;
    int32_t upper = B;
    if (Level >= 2) {
        if (frame->anynumber)
            upper = Limit;
        else {
            FSearchSignal->StepForward(B, frame->skipcount, kFrameLevel);
            upper = B;
        }
    } else if (Level == 1)
        upper = Limit;
    for (; B <= upper; ++B) {
        int32_t firstRecord = -1, lastRecord = -1;
        FSearchSignal->GetFrameRecords(B, firstRecord, false, lastRecord);
        if (firstRecord < 0)
            return false;
        if (matchFields(*frame, 0, 2, lastRecord, firstRecord)) {
            if (A == FFrames->Count() - 1)
                return true;
            if (matchFrames(A + 1, B + 1, 2, Limit))
                return true;
        }
    }
    return false;
}

bool TParsedSeqSrch::matchFields(const TFrameObj &Frame, int32_t K, int32_t Level, int32_t End,
                                 int32_t I)
{
    const TFieldObj *term = Frame.fields.GetItem(K);
    if (!term)
        return false;
    int32_t upper = I;
    if (Level >= 2) {
        if (term->anynumber)
            upper = End;
        else {
            FSearchSignal->StepForward(I, term->skipcount, kRecordLevel);
            // A skip count never carries the term past the end handed down (the frame's
            // last record in frame mode).
            upper = std::min(I, End);
        }
    } else if (Level == 1)
        upper = End;
    const int32_t high = int32_t(std::max(term->operators.size(), term->operands.size())) - 1;
    const bool last = K == Frame.fields.Count() - 1;
    while (I <= upper) {
        if (!FSearchSignal->FindFieldMatch(I, upper, term->operands, high, term->operators,
                                           term->fieldformat))
            return false;
        if (term->marked)
            FMarkerRecord = I;
        if (last)
            return true;
        if (matchFields(Frame, K + 1, 2, End, I + 1))
            return true;
        ++I;
    }
    return false;
}

} // namespace kel
