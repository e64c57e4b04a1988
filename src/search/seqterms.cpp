/*
 * Holds the definition of a protocol search as a tree: a list of frames, each with a list of field
 * terms, each with operators and operands by slice. The lists own their items, make them through
 * GetOrCreate and free attached editor widgets along with them. Saving and loading walk down the
 * same tree, building configuration keys from a prefix and the item's number. The marker belongs
 * to one field inside one marked frame, and SetMarkedField and SetMode put it back on the first
 * field when it would otherwise be lost.
 */
#include "search/seqterms.h"

#include "search/ParsedSeq.h"

#include <QWidget>
#include <algorithm>

namespace kel {

namespace {

// Limits a stored count to 1 to 4096, so a missing or damaged entry still gives one item and
// cannot cause a huge allocation: -3 becomes 1 and 5000 becomes 4096.
int32_t countAtLeastOne(int64_t V)
{
    return V <= 0 ? 1 : int32_t(std::min<int64_t>(V, 4096));
}

int32_t readInt(const Tcfg &Cfg, const QString &Key, int32_t Default)
{
    // Stored numbers have 64 bits; one outside the 32-bit range stops at its end instead of
    // wrapping to an unrelated value.
    return int32_t(std::clamp<int64_t>(Cfg.ReadInt64(Key, Default), INT32_MIN, INT32_MAX));
}

// The smallest Base + n that no item of Items is named.
template <typename List> QString uniqueName(const List &Items, const QString &Base)
{
    // Gaps left by deleted items are filled again: if names ending in 0 and 2 exist, the result
    // ends in 1.
    for (int32_t n = 0;; ++n) {
        const QString name = Base + QString::number(n);
        if (std::none_of(Items.begin(), Items.end(),
                         [&](const auto &i) { return i->name == name; }))
            return name;
    }
}

// Keeps the values that fit, drops those past N and fills new places with 0.
template <typename T> void resizeTo(std::vector<T> &V, int32_t N)
{
    if (int32_t(V.size()) != N)
        V.resize(size_t(N), T(0));
}

// Takes the pointer by reference so that the item's own link is cleared. A null editor is fine, as
// deleting null does nothing.
void freeEditor(QWidget *&Editor)
{
    delete Editor;
    Editor = nullptr;
}

} // namespace

// TFieldObj

TFieldObj::TFieldObj(TParsedSeqSrch *Search)
{
    BindSearch(Search);
}

TFieldObj::~TFieldObj() = default;

// Accepts null. Without a search, or with a status above 2, the slices keep the size they have.
void TFieldObj::BindSearch(TParsedSeqSrch *Search)
{
    search = Search;
    if (search && search->Status() <= 2)
        ReconcileSlices();
}

// Fits the term to the formats the search has now. A term for one field takes that format's slice
// count; a term for any field takes the largest count of all formats, so that each of them fits.
void TFieldObj::ReconcileSlices()
{
    if (!search || search->Status() > 2)
        return;
    const int32_t n = search->GetFormatCount();
    int32_t slices = 0;
    if (fldndx > 0) {
        // Index 0 means any field, so with three formats 1 to 3 are valid and 4 is cut to 3. With
        // no formats at all the term falls back to 0 and keeps its slices.
        if (fldndx > n) {
            // The field format follows fldndx, so a loaded term matches what it shows.
            SetFieldIndex(std::max(n, 0));
            if (fldndx == 0)
                return;
        }
        slices = search->GetSliceCount(fieldformat);
    } else {
        for (int32_t f = 0; f < n; ++f)
            slices = std::max(slices, search->GetSliceCount(f));
    }
    // A count of 0 is not applied, since it would throw away the stored operators and operands.
    if (slices > 0)
        SizeSlices(slices);
}

// All four arrays get the same length, so one slice number is valid in each of them.
void TFieldObj::SizeSlices(int32_t N)
{
    resizeTo(operators, N);
    resizeTo(operands, N);
    resizeTo(radixes, N);
    resizeTo(logicchoices, N);
}

void TFieldObj::SetOperator(int32_t Slice, int32_t Value)
{
    // An empty array means the slices have not been sized yet, and the call is ignored. Once
    // sized, the array grows to take a higher slice number.
    if (Slice < 0 || operators.empty())
        return;
    if (size_t(Slice) >= operators.size())
        operators.resize(size_t(Slice) + 1, 0);
    operators[size_t(Slice)] = Value;
    if (search)
        search->Changed();
}

void TFieldObj::SetLogicChoice(int32_t Slice, int32_t Value)
{
    if (Slice < 0 || logicchoices.empty())
        return;
    if (size_t(Slice) >= logicchoices.size())
        logicchoices.resize(size_t(Slice) + 1, 0);
    // No change is reported here. The slice rows send the operator right after the logic choice,
    // and SetOperator reports it.
    logicchoices[size_t(Slice)] = Value;
}

void TFieldObj::SetOperand(int32_t Slice, int64_t Value, int32_t Radix)
{
    if (Slice < 0 || operands.empty())
        return;
    // Operands and radixes grow together, so a new operand has a place for its radix.
    if (size_t(Slice) >= operands.size()) {
        operands.resize(size_t(Slice) + 1, 0);
        radixes.resize(size_t(Slice) + 1, 0);
    }
    operands[size_t(Slice)] = Value;
    if (size_t(Slice) < radixes.size())
        radixes[size_t(Slice)] = Radix;
    if (search)
        search->Changed();
}

void TFieldObj::SetFrameLevel(bool Flag)
{
    framelevel = Flag;
    if (editor && OnEditorRefresh)
        OnEditorRefresh(*this);
}

// Copies the definition but not the mark, the name, the search or the editor: the name must be
// unique in its list, and TSeqFrameList::CopyTo sets the mark once all items exist.
void TFieldObj::CopyTo(TFieldObj &Target) const
{
    Target.SetSeqIndex(seqndx);
    Target.fldndx = fldndx;
    Target.fieldformat = fieldformat;
    Target.skipcount = skipcount;
    Target.SOST = SOST;
    Target.urad = urad;
    Target.framelevel = framelevel;
    Target.operators = operators;
    Target.operands = operands;
    Target.radixes = radixes;
    Target.logicchoices = logicchoices;
}

void TFieldObj::SaveToCfg(Tcfg &Cfg, const QString &Prefix, const QString &N) const
{
    Cfg.AddBool(Prefix + QStringLiteral("marked") + N, marked);
    Cfg.AddInt64(Prefix + QStringLiteral("seqndx") + N, seqndx);
    Cfg.AddInt64(Prefix + QStringLiteral("fldndx") + N, fldndx);
    Cfg.AddInt64(Prefix + QStringLiteral("skipcount") + N, skipcount);
    Cfg.AddInt64(Prefix + QStringLiteral("urad") + N, urad);
    Cfg.AddInt64(Prefix + QStringLiteral("SOST") + N, SOST);
    // Slice keys carry both numbers: with prefix P, operator 0 of term 2 is stored as PM0ndx2.
    const auto slice = [&](const char *Letters, size_t I) {
        return Prefix + QLatin1String(Letters) + QString::number(I) + QStringLiteral("ndx") + N;
    };
    Cfg.AddInt64(Prefix + QStringLiteral("MAC") + N, int64_t(operators.size()));
    for (size_t i = 0; i < operators.size(); ++i)
        Cfg.AddInt64(slice("M", i), operators[i]);
    // Logic choices have no count of their own and follow the operators; a missing one is written
    // as 0. Radixes follow the operands in the same way, with 1 for a missing one.
    for (size_t i = 0; i < operators.size(); ++i)
        Cfg.AddInt64(slice("UO", i), i < logicchoices.size() ? logicchoices[i] : 0);
    Cfg.AddInt64(Prefix + QStringLiteral("VAC") + N, int64_t(operands.size()));
    for (size_t i = 0; i < operands.size(); ++i)
        Cfg.AddInt64(slice("V", i), operands[i]);
    for (size_t i = 0; i < operands.size(); ++i)
        Cfg.AddInt64(slice("UR", i), i < radixes.size() ? radixes[i] : 1);
}

void TFieldObj::LoadFromCfg(TParsedSeqSrch *Search, const Tcfg &Cfg, const QString &N,
                            const QString &Prefix, int32_t Type)
{
    (void)Type;
    const auto key = [&](const char *K) { return Prefix + QLatin1String(K) + N; };
    const auto slice = [&](const char *Letters, int32_t I) {
        return Prefix + QLatin1String(Letters) + QString::number(I) + QStringLiteral("ndx") + N;
    };
    marked = Cfg.ReadFlag(key("marked"), false);
    SetSeqIndex(readInt(Cfg, key("seqndx"), 0));
    SetFieldIndex(readInt(Cfg, key("fldndx"), 0));
    skipcount = readInt(Cfg, key("skipcount"), 0);
    urad = readInt(Cfg, key("urad"), 1);
    SOST = Cfg.ReadInt64(key("SOST"), kNoSOST);
    // Operators and operands have separate counts and may load with different lengths. BindSearch
    // evens them out when the search can tell the number of slices.
    const int32_t mac = countAtLeastOne(Cfg.ReadInt64(key("MAC"), 1));
    operators.assign(size_t(mac), 0);
    logicchoices.assign(size_t(mac), 0);
    for (int32_t i = 0; i < mac; ++i) {
        operators[size_t(i)] = readInt(Cfg, slice("M", i), 0);
        logicchoices[size_t(i)] = readInt(Cfg, slice("UO", i), 0);
    }
    const int32_t vac = countAtLeastOne(Cfg.ReadInt64(key("VAC"), 1));
    operands.assign(size_t(vac), 0);
    radixes.assign(size_t(vac), 1);
    for (int32_t i = 0; i < vac; ++i) {
        operands[size_t(i)] = Cfg.ReadInt64(slice("V", i), 0);
        radixes[size_t(i)] = readInt(Cfg, slice("UR", i), 1);
    }
    // This comes last because it may correct the field index and resize the arrays, and so needs
    // the loaded values in place.
    BindSearch(Search);
}

// TSeqFieldList

TSeqFieldList::TSeqFieldList(TParsedSeqSrch *Search) : search(Search) {}

TSeqFieldList::~TSeqFieldList()
{
    // Destroying the vector alone would free the terms but leave their editors with pointers to
    // them.
    Clear();
}

TFieldObj *TSeqFieldList::GetItem(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

int32_t TSeqFieldList::IndexOf(const TFieldObj *Item) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item)
            return i;
    return -1;
}

void TSeqFieldList::RefreshEditors()
{
    for (auto &f : FItems)
        if (f->editor && f->OnEditorRefresh)
            f->OnEditorRefresh(*f);
}

void TSeqFieldList::SaveToCfg(Tcfg &Cfg, const QString &Prefix) const
{
    Cfg.AddInt64(Prefix + QStringLiteral("FTcount"), Count());
    for (int32_t i = 0; i < Count(); ++i)
        FItems[size_t(i)]->SaveToCfg(Cfg, Prefix, QString::number(i));
}

void TSeqFieldList::LoadFromCfg(TParsedSeqSrch *Search, Tcfg &Cfg, const QString &Prefix,
                                int32_t Type)
{
    Clear();
    QString prefix = Prefix;
    // Every type but 6 goes through a conversion first, which returns the prefix to read from. The
    // code below then needs to know only one layout.
    if (Type != 6)
        prefix = ConvertOldProtocolSearch(Cfg, Prefix, Type);
    const int32_t count = countAtLeastOne(Cfg.ReadInt64(prefix + QStringLiteral("FTcount"), 1));
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = i;
        // The list was just cleared, so index i equals the current count and each call appends a
        // term.
        if (TFieldObj *f = GetOrCreate(index, false))
            f->LoadFromCfg(Search, Cfg, QString::number(i), prefix, Type);
    }
}

std::unique_ptr<TFieldObj> TSeqFieldList::CreateItem()
{
    return std::make_unique<TFieldObj>(search);
}

// Without Insert an existing item is returned. Otherwise a new one is made, and Index is changed
// to where it really went: in a list of three, 9 becomes 3 and -1 becomes 0.
TFieldObj *TSeqFieldList::GetOrCreate(int32_t &Index, bool Insert)
{
    if (!Insert && Index >= 0 && Index < Count())
        return FItems[size_t(Index)].get();
    std::unique_ptr<TFieldObj> item = CreateItem();
    if (!item)
        return nullptr;
    item->name = uniqueName(FItems, QStringLiteral("SeqFieldTermEdit"));
    Index = std::max(Index, 0);
    if (Index > Count())
        Index = Count();
    TFieldObj *raw = item.get();
    FItems.insert(FItems.begin() + Index, std::move(item));
    return raw;
}

void TSeqFieldList::Delete(TFieldObj *Item)
{
    const int32_t i = IndexOf(Item);
    if (i < 0)
        return;
    // The editor's destructor reads the term, so it must go before the term is erased. An item
    // from another list has already been turned away.
    freeEditor(Item->editor);
    FItems.erase(FItems.begin() + i);
}

void TSeqFieldList::Clear()
{
    // Going through Delete frees the editors too, and working from the back means no items have to
    // shift.
    while (!FItems.empty())
        Delete(FItems.back().get());
}

// Target is not cleared, and the copies go in ahead of terms it already has. TSeqFrameList::CopyTo
// calls this with newly created frames.
void TSeqFieldList::CopyTo(TSeqFieldList &Target) const
{
    Target.framelevel = framelevel;
    for (int32_t i = 0; i < Count(); ++i) {
        int32_t index = i;
        if (TFieldObj *t = Target.GetOrCreate(index, true))
            FItems[size_t(i)]->CopyTo(*t);
    }
}

// Marks Item and clears the mark on all others; null clears the whole list. The result tells
// whether Item is in this list, which SetMarkedField uses as the mark of the frame.
bool TSeqFieldList::SetMarked(const TFieldObj *Item)
{
    bool any = false;
    for (auto &f : FItems) {
        f->marked = f.get() == Item;
        any = any || f->marked;
        if (f->editor && f->OnEditorRefresh)
            f->OnEditorRefresh(*f);
    }
    return any;
}

void TSeqFieldList::SetFrameLevel(bool Flag)
{
    framelevel = Flag;
    for (auto &f : FItems)
        f->SetFrameLevel(Flag);
}

int64_t TSeqFieldList::GetMarkedSOST(int64_t Default) const
{
    int64_t v = Default;
    for (const auto &f : FItems)
        if (f->marked)
            v = f->SOST;
    return v;
}

void TSeqFieldList::SetSOST(int64_t Marked, int64_t First)
{
    if (FItems.empty())
        return;
    // The first term is written before the marked one, so if they are the same term it ends up
    // with Marked.
    FItems.front()->SOST = First;
    for (auto &f : FItems)
        if (f->marked) {
            f->SOST = Marked;
            break;
        }
}

int64_t TSeqFieldList::GetFirstSOST(int64_t Default) const
{
    // An empty list and a first term holding kNoSOST both give Default.
    return FItems.empty() || FItems.front()->SOST == kNoSOST ? Default : FItems.front()->SOST;
}

int64_t TSeqFieldList::GetLastSOST(int64_t Default) const
{
    return FItems.empty() ? Default : FItems.back()->SOST;
}

// TFrameObj

TFrameObj::TFrameObj(TParsedSeqSrch *Search) : fields(Search), search(Search) {}

TFrameObj::~TFrameObj() = default;

void TFrameObj::CopyTo(TFrameObj &Target) const
{
    Target.SetSeqIndex(seqndx);
    Target.skipcount = skipcount;
    Target.SOST = SOST;
    fields.CopyTo(Target.fields);
}

void TFrameObj::SaveToCfg(Tcfg &Cfg, const QString &Prefix, const QString &N) const
{
    Cfg.AddBool(Prefix + QStringLiteral("marked") + N, marked);
    Cfg.AddInt64(Prefix + QStringLiteral("seqndx") + N, seqndx);
    Cfg.AddInt64(Prefix + QStringLiteral("skipcount") + N, skipcount);
    Cfg.AddInt64(Prefix + QStringLiteral("SOST") + N, SOST);
    // The frame's number joins the prefix of its fields. Under prefix P, frame 1 keeps its own
    // mark at Pmarked1 and that of its field 0 at P1marked0.
    fields.SaveToCfg(Cfg, Prefix + N);
}

void TFrameObj::LoadFromCfg(TParsedSeqSrch *Search, Tcfg &Cfg, const QString &N,
                            const QString &Prefix, int32_t Type)
{
    search = Search;
    // New terms get their search from the list, so it is set before the fields are loaded.
    fields.search = Search;
    if (Type == 6) {
        SetMarked(Cfg.ReadFlag(Prefix + QStringLiteral("marked") + N, false));
        SetSeqIndex(readInt(Cfg, Prefix + QStringLiteral("seqndx") + N, 0));
        skipcount = readInt(Cfg, Prefix + QStringLiteral("skipcount") + N, 0);
        SOST = Cfg.ReadInt64(Prefix + QStringLiteral("SOST") + N, kNoSOST);
        fields.LoadFromCfg(Search, Cfg, Prefix + N, 6);
        return;
    }
    SetSeqIndex(0);
    skipcount = 0;
    SOST = kNoSOST;
    // Other types are loaded as a single frame, so the prefix is passed down without a frame
    // number.
    fields.LoadFromCfg(Search, Cfg, Prefix, Type);
}

void TFrameObj::SetFrameLevel(bool Flag)
{
    framelevel = Flag;
    fields.SetFrameLevel(Flag);
    if (editor && OnEditorLevel)
        OnEditorLevel(*this);
}

// TSeqFrameList

TSeqFrameList::TSeqFrameList(TParsedSeqSrch *Search) : search(Search) {}

TSeqFrameList::~TSeqFrameList()
{
    Clear();
}

TFrameObj *TSeqFrameList::GetItem(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

int32_t TSeqFrameList::IndexOf(const TFrameObj *Item) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item)
            return i;
    return -1;
}

void TSeqFrameList::RefreshEditors()
{
    for (auto &f : FItems)
        f->fields.RefreshEditors();
}

void TSeqFrameList::SaveToCfg(Tcfg &Cfg, const QString &Prefix) const
{
    Cfg.AddInt64(Prefix + QStringLiteral("Framecount"), Count());
    for (int32_t i = 0; i < Count(); ++i)
        FItems[size_t(i)]->SaveToCfg(Cfg, Prefix, QString::number(i));
}

void TSeqFrameList::LoadFromCfg(TParsedSeqSrch *Search, Tcfg &Cfg, const QString &Prefix,
                                int32_t Type)
{
    Clear();
    search = Search;
    // Only type 6 stores a number of frames; any other type gives exactly one.
    const int32_t count =
        Type == 6 ? countAtLeastOne(Cfg.ReadInt64(Prefix + QStringLiteral("Framecount"), 1)) : 1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = i;
        if (TFrameObj *f = GetOrCreate(index, false))
            f->LoadFromCfg(Search, Cfg, QString::number(i), Prefix, Type);
    }
}

std::unique_ptr<TFrameObj> TSeqFrameList::CreateItem()
{
    return std::make_unique<TFrameObj>(search);
}

TFrameObj *TSeqFrameList::GetOrCreate(int32_t &Index, bool Insert)
{
    if (!Insert && Index >= 0 && Index < Count())
        return FItems[size_t(Index)].get();
    std::unique_ptr<TFrameObj> item = CreateItem();
    if (!item)
        return nullptr;
    item->name = uniqueName(FItems, QStringLiteral("SeqFrameEdit"));
    Index = std::clamp(Index, 0, Count());
    TFrameObj *raw = item.get();
    FItems.insert(FItems.begin() + Index, std::move(item));
    return raw;
}

void TSeqFrameList::Delete(TFrameObj *Item)
{
    const int32_t i = IndexOf(Item);
    if (i < 0)
        return;
    // Field editors are freed while their terms still exist and before the frame's own editor, so
    // erasing the frame destroys terms that have no editor left.
    for (int32_t k = 0; k < Item->fields.Count(); ++k)
        freeEditor(Item->fields.GetItem(k)->editor);
    freeEditor(Item->editor);
    FItems.erase(FItems.begin() + i);
}

void TSeqFrameList::Clear()
{
    while (!FItems.empty())
        Delete(FItems.back().get());
}

void TSeqFrameList::CopyTo(TSeqFrameList &Target) const
{
    Target.Clear();
    for (const auto &f : FItems) {
        int32_t index = Target.Count();
        if (TFrameObj *t = Target.GetOrCreate(index, true))
            f->CopyTo(*t);
    }
    // Item copies leave out the mark, so it is carried over by position. With no mark here
    // GetItem(-1) returns null, and SetMarkedField then marks the first field of the target.
    int32_t frame = -1, field = -1;
    FindMarked(frame, field);
    const TFrameObj *tf = Target.GetItem(frame);
    Target.SetMarkedField(tf ? tf->fields.GetItem(field) : nullptr);
    // The mode is set last because it passes the frame level to the copied frames and may move the
    // mark.
    Target.SetMode(FFieldMode);
}

// Looks for a marked field inside a marked frame and takes the first one. If there is none, Frame
// and Field are left unchanged, so callers set them to -1 beforehand.
void TSeqFrameList::FindMarked(int32_t &Frame, int32_t &Field) const
{
    for (int32_t f = 0; f < Count(); ++f) {
        const TFrameObj &fo = *FItems[size_t(f)];
        if (!fo.marked || fo.fields.Count() == 0)
            continue;
        for (int32_t k = 0; k < fo.fields.Count(); ++k)
            if (fo.fields.GetItem(k)->marked) {
                Frame = f;
                Field = k;
                return;
            }
    }
}

void TSeqFrameList::SetMarkedField(const TFieldObj *Item)
{
    bool any = false;
    for (auto &f : FItems) {
        f->SetMarked(f->fields.SetMarked(Item));
        any = any || f->marked;
    }
    // If Item is null or found nowhere, the first field of the first frame takes the mark. A
    // search whose first frame has a field is thus never without one.
    if (!any && !FItems.empty() && FItems.front()->fields.Count() > 0) {
        TFrameObj &first = *FItems.front();
        first.SetMarked(first.fields.SetMarked(first.fields.GetItem(0)));
    }
}

void TSeqFrameList::SetMode(bool FieldMode)
{
    FFieldMode = FieldMode;
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TFrameObj &f = *FItems[size_t(i)];
        f.SetFrameLevel(!FieldMode);
        // Field mode works on frame 0 alone, so the editors of later frames are removed, through
        // OnFreeEditor if it is set. The frames themselves stay and keep their definitions for a
        // return to frame mode.
        if (FieldMode && i > 0 && f.editor) {
            if (OnFreeEditor)
                OnFreeEditor(f);
            else
                freeEditor(f.editor);
        }
    }
    int32_t frame = -1, field = -1;
    FindMarked(frame, field);
    // In field mode a mark in a later frame does not count: one in frame 2 moves to the first
    // field of frame 0.
    if (frame < 0 || (FieldMode && frame != 0))
        SetMarkedField(nullptr);
}

int64_t TSeqFrameList::GetMarkedSOST(int64_t Default) const
{
    int64_t v = Default;
    for (const auto &f : FItems)
        if (f->marked)
            v = f->SOST;
    return v;
}

void TSeqFrameList::SetSOST(int64_t Marked, int64_t First)
{
    if (FItems.empty())
        return;
    // As in the field list, the first frame is written before the marked one, so Marked wins when
    // both are the same frame.
    FItems.front()->SOST = First;
    for (auto &f : FItems)
        if (f->marked) {
            f->SOST = Marked;
            break;
        }
}

int64_t TSeqFrameList::GetFirstSOST(int64_t Default) const
{
    return FItems.empty() || FItems.front()->SOST == kNoSOST ? Default : FItems.front()->SOST;
}

int64_t TSeqFrameList::GetLastSOST(int64_t Default) const
{
    // Default is used only for an empty list; a last frame that holds kNoSOST returns it as it is.
    return FItems.empty() ? Default : FItems.back()->SOST;
}

} // namespace kel
