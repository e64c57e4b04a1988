/*
 * Keeps a tree of simple-search nodes for a signal and opens the small pop-up that goes with the
 * signal's kind. The manager creates a node by signal kind, and Reset then fills it: a bus or
 * decoded root gets one child per channel group, and a bus group below it gets one child per mask
 * bit. When the signal list changes, RebuildSimpleSearches lines the roots up with the signals by
 * index and rebinds existing nodes where the kind still matches, so their settings survive. A node
 * is created, or bound to its signal, before Reset is called, because Reset works from the signal
 * and mask stored in it.
 */
#include "search/simplesearch.h"

#include "core/cfgclass.h"
#include "core/kmmessages.h"
#include "coreui/animateman.h"
#include "search/searchmanclass.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <bit>

namespace kel {

namespace {

// The cast is needed because std::popcount accepts only unsigned types; it also makes bit 63 count
// like the others. For example 0xF0 gives 4 and -1 gives 64.
int32_t bitsOf(int64_t Mask)
{
    return std::popcount(uint64_t(Mask));
}

} // namespace

// Signal and Parent are plain pointers the node does not own. No children are created here; that
// waits for Reset. A null Signal leaves SignalName empty.
TSSdata::TSSdata(TSearchMan *Manager, int64_t Mask, bool BitNode, const QString &Name,
                 TSSdata *Parent, TSignal *Signal)
    : Manager(Manager), Signal(Signal), SignalName(Signal ? Signal->Name : QString()),
      Parent(Parent), Name(Name), Mask(Mask), BitNode(BitNode)
{}

// The base node has no settings to read, so it only marks itself loaded.
void TSSdata::LoadFromCfg(const Tcfg &, const QString &)
{
    Loaded = true;
}

void TSSdata::Reset(bool) {}

// Points an existing node at another signal, parent and mask without touching its children or
// settings. Call Reset(true) afterwards to carry the new binding down to the children.
void TSSdata::Bind(TSearchMan *M, TSignal *S, TSSdata *P, const QString &N, uint8_t K, bool B,
                   int64_t Mk)
{
    Manager = M;
    Signal = S;
    SignalName = S ? S->Name : QString();
    Parent = P;
    Name = N;
    Kind = K;
    BitNode = B;
    Mask = Mk;
}

// Looks at direct children only and compares names exactly; with duplicate names the first one
// wins. It relies on Children holding no null entries, which walk ensures by skipping failed
// creations.
TSSdata *TSSdata::FindChild(const QString &N) const
{
    for (const auto &c : Children)
        if (c->Name == N)
            return c.get();
    return nullptr;
}

// Works in two passes: first it lists the parts the node should have, then it creates or rebinds a
// child for each. With Refresh, child i is matched to part i by position, not by name.
void TSSdata::walk(bool BitLevel, bool Refresh)
{
    if (!Manager || !Signal || Mask == 0)
        return;
    struct TPart
    {
        uint8_t Kind;
        int64_t Mask;
        QString Name;
        bool Bit;
    };
    std::vector<TPart> parts;
    // Bit children are numbered by their rank among the set bits, not by bit position. A mask of
    // 0b10100 gives child "0" with mask 4 and child "1" with mask 16. The unsigned shifts keep bit
    // 63 well defined.
    if (BitLevel) {
        int32_t n = 0;
        for (int32_t b = 0; b < 64; ++b)
            if (uint64_t(Mask) >> b & 1u)
                parts.push_back(
                    {SIGTYPE_BOOLEAN, int64_t(uint64_t(1) << b), QString::number(n++), true});
    } else {
        for (int32_t g = 0; g < Signal->GetChanGroupCount(); ++g) {
            QString name;
            Signal->GetChanGroupName(g, name);
            parts.push_back({uint8_t(Signal->IsChanGroupBus(g) ? SIGTYPE_BUS : SIGTYPE_BOOLEAN),
                             Signal->GetChanGroupMask(g), name, false});
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const TPart &p = parts[i];
        // An existing child is kept and rebound, so its own state survives; Reset(true) then
        // refreshes the levels below it in the same way.
        if (Refresh && i < Children.size() && Children[i]) {
            Children[i]->Bind(Manager, Signal, this, p.Name, p.Kind, p.Bit, p.Mask);
            Children[i]->Reset(true);
            continue;
        }
        std::unique_ptr<TSSdata> child =
            Manager->CreateSimpleSearchNode(p.Kind, Signal, p.Mask, p.Bit, p.Name, this);
        if (!child)
            continue;
        child->Reset(false);
        if (Refresh && i < Children.size())
            Children[i] = std::move(child);
        else
            Children.push_back(std::move(child));
    }
}

void TSSdata::BuildChildren(bool BitLevel)
{
    walk(BitLevel, false);
}

void TSSdata::RefreshChildren(bool BitLevel)
{
    walk(BitLevel, true);
}

// With Keep and a signal, only the names are brought up to date. The name is replaced on a root
// alone, since a child's name is the group name or bit number given by its parent.
void TSSBOOLdata::Reset(bool Keep)
{
    if (Keep && Signal) {
        SignalName = Signal->Name;
        if (!Parent)
            Name = SignalName;
        ChildCount = 1;
        return;
    }
    ChildCount = 0;
    Children.clear();
}

TSSBUSdata::TSSBUSdata(TSearchMan *Manager, int64_t Mask, bool BitNode, const QString &Name,
                       TSSdata *Parent, TSignal *Signal)
    : TSSdata(Manager, Mask, BitNode, Name, Parent, Signal)
{
    // Counts the bits of the mask, not the entries of Children: a root with mask 0xFF split into
    // two groups has a ChildCount of 8 and two children.
    ChildCount = bitsOf(Mask);
}

// Parent decides how the mask is split: a root divides into channel groups, a node below it into
// single bits. This limits the tree to signal, group and bit.
void TSSBUSdata::Reset(bool Keep)
{
    ChildCount = bitsOf(Mask);
    if (Keep) {
        RefreshChildren(Parent != nullptr);
        return;
    }
    Children.clear();
    BuildChildren(Parent != nullptr);
}

// The field condition is dropped only on a full reset; with Keep it stays while the bus part
// refreshes the children.
void TSSPARSEDdata::Reset(bool Keep)
{
    if (!Keep) {
        FieldFormat = -1;
        Operators.clear();
        OperatorChoices.clear();
        Values.clear();
        ValueRadixes.clear();
    }
    TSSBUSdata::Reset(Keep);
}

void TSSPARSEDdata::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    // Values are read as 64 bits and clamped to the 32-bit range instead of wrapping, so
    // 5000000000 becomes 2147483647.
    const auto read = [&](const QString &Key, int64_t Default) {
        return int32_t(
            std::clamp<int64_t>(Cfg.ReadInt64(Prefix + Key, Default), INT32_MIN, INT32_MAX));
    };
    // Bounded: a damaged count cannot make the load run away.
    constexpr int32_t MaxItems = 64;
    FieldFormat = read(QStringLiteral("fldndx"), -1);
    // At least one entry is always kept: a stored count of 0 becomes 1, and 500 becomes 64. MAC
    // sizes the operator arrays and VAC the value arrays, so the two pairs may differ in length.
    const int32_t ops = std::clamp(read(QStringLiteral("MAC"), 1), 1, MaxItems);
    const int32_t vals = std::clamp(read(QStringLiteral("VAC"), 1), 1, MaxItems);
    Operators.assign(size_t(ops), 0);
    OperatorChoices.assign(size_t(ops), 0);
    for (int32_t j = 0; j < ops; ++j) {
        Operators[size_t(j)] = read(QStringLiteral("M") + QString::number(j), 0);
        OperatorChoices[size_t(j)] = read(QStringLiteral("UO") + QString::number(j), 0);
    }
    Values.assign(size_t(vals), 0);
    ValueRadixes.assign(size_t(vals), 1);
    for (int32_t j = 0; j < vals; ++j) {
        Values[size_t(j)] = read(QStringLiteral("V") + QString::number(j), 0);
        ValueRadixes[size_t(j)] = read(QStringLiteral("UR") + QString::number(j), 1);
    }
    Loaded = true;
}

// Pop-up shells

TFlySSbase::TFlySSbase(const QString &Caption, QWidget *Parent) : TFlyFormNM(Parent)
{
    setWindowTitle(Caption);
    // Closing the window also destroys it, so a pointer to a pop-up must be able to notice its
    // deletion, as the QPointer in the manager does.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

void TFlySSbase::TakeContentSize()
{
    // The shells keep the base's content size (the form's own), so the form is made as large
    // as its content panel; otherwise the pop-up would clip it.
    resize(ConPanel->size());
}

TFlySSbool::TFlySSbool(QWidget *Parent) : TFlySSbase(QStringLiteral("FlySSbool"), Parent)
{
    TakeContentSize();
}

TFlySSbus::TFlySSbus(QWidget *Parent) : TFlySSbase(QStringLiteral("FlySSbus"), Parent)
{
    // Raising the minimum also enlarges a smaller panel, so it has to come before TakeContentSize
    // copies the panel's size to the form.
    ConPanel->setMinimumWidth(513);
    TakeContentSize();
}

TFlySSparsed::TFlySSparsed(QWidget *Parent) : TFlySSbase(QStringLiteral("FlySSparsed"), Parent)
{
    ConPanel->setMinimumSize(418, 177);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Field: "), ConPanel);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    auto *field = new QComboBox(ConPanel);
    // The object names let other code find these widgets with findChild.
    field->setObjectName(QStringLiteral("FieldSel1"));
    field->addItem(QStringLiteral("Any Field"));
    row->addWidget(label);
    row->addWidget(field, 1);
    auto *splices = new QWidget(ConPanel);
    splices->setObjectName(QStringLiteral("PanSplices"));
    splices->setFixedHeight(28);
    auto *col = new QVBoxLayout(ConPanel);
    col->addLayout(row);
    col->addWidget(splices);
    col->addStretch();
    TakeContentSize();
}

// The manager's part

std::unique_ptr<TSSdata> TSearchMan::CreateSimpleSearchNode(uint8_t Kind, TSignal *Signal,
                                                            int64_t Mask, bool BitNode,
                                                            const QString &Name, TSSdata *Parent)
{
    // Returns a node without children, marked as not loaded; the caller must call Reset(false) to
    // fill it.
    std::unique_ptr<TSSdata> node;
    switch (Kind) {
    case SIGTYPE_BOOLEAN:
        node = std::make_unique<TSSBOOLdata>(this, Mask, BitNode, Name, Parent, Signal);
        break;
    case SIGTYPE_BUS:
        node = std::make_unique<TSSBUSdata>(this, Mask, BitNode, Name, Parent, Signal);
        break;
    case SIGTYPE_DECODED:
        node = std::make_unique<TSSPARSEDdata>(this, Mask, BitNode, Name, Parent, Signal);
        break;
    default:
        // Other signal kinds have no node type, so callers must expect null.
        return nullptr;
    }
    node->Kind = Kind;
    node->NeedsUpdate = true;
    node->Loaded = false;
    return node;
}

void TSearchMan::AddSimpleSearchRoot(TSignal *Signal)
{
    if (!Signal)
        return;
    std::unique_ptr<TSSdata> root = CreateSimpleSearchNode(
        Signal->GetSigType(), Signal, Signal->BitMask, false, Signal->Name, nullptr);
    if (!root)
        return;
    root->Reset(false);
    FSimpleRoots.push_back(std::move(root));
}

void TSearchMan::ResetSimpleSearchRoot(TSignal *Signal, int32_t I)
{
    if (!Signal || I < 0 || I >= SimpleSearchRootCount())
        return;
    TSSdata &root = *FSimpleRoots[size_t(I)];
    const uint8_t kind = Signal->GetSigType();
    // The node's class depends on the kind, so a changed kind cannot be handled by rebinding; the
    // old node and its settings are replaced.
    if (kind != root.Kind) {
        // Another kind of node: made anew.
        std::unique_ptr<TSSdata> fresh =
            CreateSimpleSearchNode(kind, Signal, Signal->BitMask, false, Signal->Name, nullptr);
        if (fresh) {
            fresh->Reset(false);
            FSimpleRoots[size_t(I)] = std::move(fresh);
            return;
        }
    }
    // Bind comes before Reset(true), which reads the new signal and mask to refresh the children.
    root.Bind(this, Signal, nullptr, Signal->Name, kind, false, Signal->BitMask);
    root.NeedsUpdate = true;
    root.Loaded = false;
    root.Reset(true);
}

// Leaving is the index of a signal still present in the signal manager but about to go; a negative
// value means none is leaving. With signals A, B, C and Leaving 1, B's root is erased first, so
// C's root moves to index 1 and meets C there.
void TSearchMan::RebuildSimpleSearches(int32_t Leaving)
{
    std::vector<TSignal *> remaining;
    for (int32_t i = 0; FSigMan && i < FSigMan->SignalCount(); ++i)
        if (i != Leaving)
            remaining.push_back(FSigMan->GetSignal(i));
    // The leaving signal's root goes with it, so the later roots keep their own settings.
    if (Leaving >= 0 && Leaving < SimpleSearchRootCount())
        FSimpleRoots.erase(FSimpleRoots.begin() + Leaving);
    const int32_t n = int32_t(remaining.size());
    // Root i belongs to signal i; a signal of a kind without nodes keeps an empty place.
    for (int32_t i = 0; i < n; ++i) {
        TSignal *s = remaining[size_t(i)];
        if (i < SimpleSearchRootCount() && FSimpleRoots[size_t(i)]) {
            ResetSimpleSearchRoot(s, i);
            continue;
        }
        std::unique_ptr<TSSdata> root =
            s ? CreateSimpleSearchNode(s->GetSigType(), s, s->BitMask, false, s->Name, nullptr)
              : nullptr;
        if (root)
            root->Reset(false);
        if (i < SimpleSearchRootCount())
            FSimpleRoots[size_t(i)] = std::move(root);
        else
            FSimpleRoots.push_back(std::move(root));
    }
    // Drops roots beyond the last remaining signal. The notification comes last, so receivers find
    // the finished list.
    if (SimpleSearchRootCount() > n)
        FSimpleRoots.resize(size_t(n));
    notify(WM_KM_SEARCHLINKS, 0);
}

TSSdata *TSearchMan::SimpleSearchRoot(int32_t I) const
{
    return I >= 0 && I < SimpleSearchRootCount() ? FSimpleRoots[size_t(I)].get() : nullptr;
}

// Path is up to three names joined by colons: "DATA:1:0" is child "0" of child "1" of root DATA.
// Longer paths are refused because the tree has no deeper level, and a name that isn't found gives
// null.
TSSdata *TSearchMan::FindSimpleSearch(TSignal *, const QString &Path) const
{
    const QStringList parts = Path.split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 3)
        return nullptr;
    TSSdata *node = nullptr;
    for (const auto &r : FSimpleRoots)
        if (r && r->Name == parts[0]) {
            node = r.get();
            break;
        }
    for (int i = 1; node && i < parts.size(); ++i)
        node = node->FindChild(parts[i]);
    return node;
}

TFlyFormNM *TSearchMan::OpenSimpleSearchOptions(TSignal *Signal)
{
    // Only one options pop-up is open at a time, so the previous one is closed even if no new one
    // follows.
    if (FSimplePopup)
        FSimplePopup->close();
    FSimplePopup = nullptr;
    if (!Signal)
        return nullptr;
    QWidget *owner = Animan() ? Animan()->MainForm() : nullptr;
    TFlySSbase *popup = nullptr;
    switch (Signal->GetSigType()) {
    case SIGTYPE_BOOLEAN:
        popup = new TFlySSbool(owner);
        break;
    case SIGTYPE_BUS:
        popup = new TFlySSbus(owner);
        break;
    case SIGTYPE_DECODED:
        popup = new TFlySSparsed(owner);
        break;
    default:
        return nullptr;
    }
    popup->setWindowTitle(Signal->Name);
    FSimplePopup = popup;
    QPointer<QWidget> *slot = &FSimplePopup;
    // The comparison keeps a late close of an earlier pop-up from clearing the pointer to a newer
    // one. The callback holds the address of FSimplePopup, so the manager must outlive the pop-up.
    popup->OnPopupClosed = [slot, popup](TFlyFormNM *) {
        if (slot->data() == popup)
            *slot = nullptr;
    };
    return popup;
}

TFlyFormNM *TSearchMan::SimpleSearchPopup() const
{
    // Gives null when no pop-up is open or it has already been destroyed, since the QPointer
    // clears itself.
    return qobject_cast<TFlyFormNM *>(FSimplePopup.data());
}

} // namespace kel
