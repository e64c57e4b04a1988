#pragma once

// The schematic is a tree of TtrigBaseObj owned through Contents (std::unique_ptr); wires are the
// non-owning Connections lists of pins, kept sorted by name. Names double as configuration keys, so
// the stored wire keys ("<pin>Cons", "<pin>C<i>") are rebuilt from the tree alone.
//
// The frame's services reach the model through TtrigFrameHost (change reports, selection,
// highlight, hardware family, repaint); tests fill it with a spy.
//
// Every walk over the wire graph is bounded: path highlighting keeps a visited set and formula text
// an on-path guard, so wires that form a cycle cannot recurse without end.
//
// Gates are filled by painting their closed outline with the brush, which stands for the flood fill
// of the original drawing; the outlines' point lists are the exact ones of the layout.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kel {

class Tcfg;
class TCanvas;
class TParrot;
class TKMobj;
class TtrigMaster;
class TtrigBaseObj;

// State flags of schematic objects.
enum TtrigState : uint16_t
{
    Restoring = 0x01,
    Active = 0x02,
    InUse = 0x04,
    Highlighted = 0x08,
    PathHighlighted = 0x10,
    Connected = 0x20,
    Selected = 0x40,
    Modified = 0x80,
};

// Members of the style set.
enum TtrigStyle : uint8_t
{
    Transparent = 0x01,   // no body: neither painted nor hit itself
    Highlightable = 0x04, // member 2
};

// Object kind codes.
namespace trigkind {
constexpr uint8_t Master = 0, Port = 1, Pin = 2, Column = 5, MatchUnit = 6, MatchGroup = 7,
                  Terms = 8, TermGroup = 9, SeqCounter = 10, SeqState = 11, SeqGroup = 12,
                  StateMachine = 14, PassThrough = 18, TriggerOutput = 20, OutputGroup = 21,
                  Reserved22 = 22;
} // namespace trigkind

// Pin directions.
namespace trigdir {
constexpr uint8_t None = 0, Input = 1, FixedInput = 2, Output = 3, FixedOutput = 4, TriggerOut = 6;
} // namespace trigdir

// SetState kinds.
namespace trigstate {
constexpr int ClearRestoring = 0, Activity = 1, Use = 2, Highlight = 3, Path = 4, Select = 6,
              Modify = 7;
} // namespace trigstate

// A rectangle as left, top, right, bottom with right and bottom outside it.
struct TtrigRect
{
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(int32_t X, int32_t Y) const
    {
        return X >= Left && X < Right && Y >= Top && Y < Bottom;
    }
    bool Intersects(const TtrigRect &o) const
    {
        return Left < o.Right && o.Left < Right && Top < o.Bottom && o.Top < Bottom;
    }
    bool operator==(const TtrigRect &) const = default;
};

// One line of the formula view with the block it describes.
struct TFormulaLine
{
    QString Text;
    TtrigBaseObj *Block = nullptr;
};
using TFormulaLines = std::vector<TFormulaLine>;

// What the schematic needs of the frame that hosts it.
class TtrigFrameHost
{
public:
    virtual ~TtrigFrameHost() = default;
    // Change report of an object (code 7: the schematic changed).
    virtual void Notify(TtrigBaseObj *Object, bool Upward, int Code, bool On) = 0;
    virtual void SelectObject(TtrigBaseObj *Object) = 0;
    virtual void HighlightObject(TtrigBaseObj *Object, bool Flag) = 0;
    // 1 for the first hardware generation; other generations have other codes.
    virtual int HardwareFamily() const = 0;
    // The object whose editor is open, if any.
    virtual TtrigBaseObj *ObjectInEdit() const { return nullptr; }
    // A schematic point in screen coordinates.
    virtual QPoint MapToScreen(int32_t X, int32_t Y) const { return QPoint(X, Y); }
    // The paint box needs painting again.
    virtual void Invalidate() {}
    // The wire under the mouse, if any.
    virtual bool WireUnderMouse(TtrigBaseObj *&, TtrigBaseObj *&) const { return false; }
    // The object selected in the frame, nil when none.
    virtual TtrigBaseObj *SelectedObj() const { return nullptr; }
    // The match menu of a unit at a paint-box point.
    virtual void ShowMatchMenu(TtrigBaseObj *Unit, int32_t X, int32_t Y)
    {
        (void)Unit;
        (void)X;
        (void)Y;
    }
};

// The common model of every schematic element: the object tree, wires between pins with
// their rules, state flags and their propagation, formula text, and the recursive save and
// restore. Children are owned by Contents; Connections never own.
class TtrigBaseObj
{
public:
    using TObjEvent = std::function<void(TtrigBaseObj *Sender)>;

    explicit TtrigBaseObj(const QString &Name = QString());
    virtual ~TtrigBaseObj();
    TtrigBaseObj(const TtrigBaseObj &) = delete;
    TtrigBaseObj &operator=(const TtrigBaseObj &) = delete;

    // Events.
    TObjEvent OnConnected;
    TObjEvent OnDisconnected;
    TObjEvent OnBound;
    TObjEvent OnReportChange;
    std::function<void(QWidget *Panel)> OnOpenLocalEditor;
    std::function<void(QWidget *Frame)> OnOpenDialogEditor;
    std::function<void(TtrigBaseObj *Sender, bool Apply)> OnEditorClosed;
    std::function<void(int Height)> OnEditorResized;

    // Fields.
    QString Name;
    TtrigMaster *Master = nullptr;
    TtrigBaseObj *Block = nullptr;
    TtrigBaseObj *Parent = nullptr;
    TParrot *Parrot = nullptr;
    int32_t Index = 0;
    uint8_t Align = 4;
    bool FixedWidth = false;
    bool FixedHeight = false;
    int32_t SizeDivisor = 1;
    int32_t Offset = 0;
    bool Visible = true;
    int32_t Left = 0, Top = 0, AbsTop = 0, Margin = 0, Width = 0, Height = 0, ClientHeight = 0;
    int32_t HScroll = 0, VScroll = 0;
    TtrigRect Bounds;
    TtrigRect FrameRect;
    QPoint Anchor;
    TtrigRect HotRect;
    TCanvas *Canvas = nullptr;
    uint16_t State = Active;
    uint8_t Style = Highlightable;
    QString HintCaption;
    QString Title;
    uint8_t Operator = 0;
    uint8_t PinTag = 0;
    int32_t MaxConnections = -1;
    uint8_t Direction = trigdir::None;
    uint8_t Kind = trigkind::Master;
    uint8_t SubKind = 0;
    bool HintOnHover = true;
    bool HasTitle = false;
    bool ShowTitle = false;
    bool Busy = false;
    uint8_t EditStyle = 0;

    // Children (owned). HasContents is false until CreateContents ran.
    bool HasContents() const { return FHasContents; }
    const std::vector<std::unique_ptr<TtrigBaseObj>> &Contents() const { return FContents; }
    // Adds a child the object owns; returns it.
    template <class T> T *AddChild(std::unique_ptr<T> Child)
    {
        T *raw = Child.get();
        FHasContents = true;
        FContents.push_back(std::move(Child));
        return raw;
    }

    // Wires: for a pin, the pins it is wired to, sorted by name; for a block, its wired pins;
    // for the master, every wired output pin. HasConnections is false until a list exists.
    bool HasConnections() const { return FHasConnections; }
    const std::vector<TtrigBaseObj *> &Connections() const { return FConnections; }
    int ConnectionCount() const { return static_cast<int>(FConnections.size()); }
    void EnsureConnections() { FHasConnections = true; }

    bool Has(uint16_t Flag) const { return (State & Flag) != 0; }
    bool IsPin() const { return Kind == trigkind::Pin; }
    bool IsBlock() const { return Block == this; }

    // Virtual interface.
    virtual void CreateContents();
    virtual void RestoreContents(const QString &Prefix, const Tcfg &Cfg);
    virtual void RestoreSelf(const QString &Prefix, const Tcfg &Cfg);
    virtual void SaveContents(const QString &Prefix, Tcfg &Cfg) const;
    virtual void SaveSelf(const QString &Prefix, Tcfg &Cfg) const;
    virtual void OnHScroll(int32_t Offset);
    virtual void OnVScroll(int32_t Offset);
    virtual void OnModeChange(int Mode, bool FromMaster, bool IsVisible);
    virtual void Activate();
    virtual void Changed();
    virtual void RevalidateTree();
    virtual void InputsChanged();
    virtual void EditorAttached();
    virtual void EndLocalEdit(bool Apply);
    virtual void EndDialogEdit();
    virtual void Repaint();
    // Layout: bounds, then the children by alignment class (fill, top row, left edge, right
    // edge, stack), each child laid out in turn.
    virtual void Layout();
    virtual void CalcBounds();
    virtual void LayoutStack(const std::vector<TtrigBaseObj *> &List);
    virtual void LayoutTopRow(const std::vector<TtrigBaseObj *> &List);
    virtual void LayoutLeftEdge(const std::vector<TtrigBaseObj *> &List);
    virtual void LayoutRightEdge(const std::vector<TtrigBaseObj *> &List);
    virtual void LayoutFill(const std::vector<TtrigBaseObj *> &List);
    // The object under (X, Y), or nil.
    virtual TtrigBaseObj *HitTest(int32_t X, int32_t Y);
    virtual TtrigBaseObj *HitNearChild(int32_t X, int32_t Y);
    virtual void NearestWire(int32_t X, int32_t Y, int32_t &Distance, TtrigBaseObj *&PinA,
                             TtrigBaseObj *&PinB);
    // Painting on Canvas: the body in the colours of the object's state, its title, then the
    // children; nothing of a subtree whose bounds miss the clip rectangle.
    void PaintTree();
    void PaintTitle();
    // The object's own drawing with the pen and brush of its state (none by default).
    virtual void PaintBody() {}
    // Wires of this pin; pass 1 over the objects, pass 2 (grey, one end hidden) under them.
    virtual void PaintWires(TtrigBaseObj *SelectedObj, int Pass);
    // Height of the title strip: the text height of "X".
    int32_t TitleHeight() const;
    void SaveTree(const QString &Prefix, Tcfg &Cfg) const;
    virtual void ClearHighlight();
    virtual void SetState(TtrigBaseObj *Sender, bool Upward, int StateKind, bool On);
    virtual void ReportChange(TtrigBaseObj *Object);
    virtual void Click(TtrigBaseObj *Object, int X, int Y);
    virtual void DblClick(TtrigBaseObj *Object, int X, int Y);
    // Mouse routing of the frame: a move goes to the first child whose rectangle holds the
    // point (nil when none does); down and up do nothing here and answer nil. An object that
    // answers a right-button down with itself is selected by the frame.
    virtual TtrigBaseObj *MouseMoveAt(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
    virtual TtrigBaseObj *MouseDownAt(Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                      int32_t X, int32_t Y);
    virtual TtrigBaseObj *MouseUpAt(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                                    int32_t Y);
    virtual TtrigBaseObj *FindByName(const QString &Name);
    virtual TtrigBaseObj *FindInTree(const QString &Name);
    virtual bool CanSelect() const { return true; }
    virtual bool CanConnect(TtrigBaseObj *Other, bool CheckOnly);
    virtual void ConnectVeto(TtrigBaseObj *Other, bool &Ok);
    virtual void ToggleConnection(TtrigBaseObj *Other, bool &Ok);
    virtual void AddConnection(TtrigBaseObj *From, TtrigBaseObj *Other);
    virtual void RemoveConnection(TtrigBaseObj *From, TtrigBaseObj *Other);
    void HighlightPath(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection);
    virtual void GetHint(int HintKind, bool &Show, QStringList &Lines);
    virtual void Describe(TtrigBaseObj *From, TtrigBaseObj *Root, TFormulaLines &Lines,
                          int JoinOperator, int PathDirection, int Indent, int Flags);
    // Lines of a block's own definition in hints (match units); none by default.
    virtual void AddDefinitionLines(QStringList &Lines, int Indent) const;

    // Non-virtual operations.
    void BindTree(TtrigMaster *NewMaster, TtrigBaseObj *NewParent, TParrot *NewParrot);
    void RestoreTree(TtrigMaster *NewMaster, TtrigBaseObj *NewParent, const Tcfg &Cfg,
                     const QString &Prefix);
    static void HasStateInTree(const TtrigBaseObj *Object, int Bit, bool &Found);

    // The operator word of a formula line: "AND ", "OR ", "COUNT ", "SWITCH " or none.
    static QString OperatorWord(int Op);
    static const QString InputNotDefined;

protected:
    // A sequencer state walks on from its steps' pins into other blocks.
    friend class TtrigSeq;
    // Path highlighting with a visited set, so no wiring can recurse without end.
    virtual void HighlightWalk(TtrigBaseObj *Origin, TtrigBaseObj *Previous, int PathDirection,
                               std::unordered_set<const TtrigBaseObj *> &Visited);
    void PropagateDown(TtrigBaseObj *Sender, int StateKind, bool On);
    void PropagateUp(TtrigBaseObj *Sender, int StateKind, bool On);
    void SortConnections();
    void RemoveFromConnections(TtrigBaseObj *Object);
    void AppendConnection(TtrigBaseObj *Object);
    // Moves an owned child to position Position of Contents (the end when beyond it).
    void MoveChild(const TtrigBaseObj *Child, size_t Position);
    bool Describing = false; // guards formula walks against wire cycles

private:
    std::vector<std::unique_ptr<TtrigBaseObj>> FContents;
    bool FHasContents = false;
    std::vector<TtrigBaseObj *> FConnections;
    bool FHasConnections = false;
};

// A block's port: creates exactly one pin.
class Ttrigport : public TtrigBaseObj
{
public:
    explicit Ttrigport(const QString &Name = QString());
    void CreateContents() override;
    // Creates the port's pin (owned by the port); subclasses decide its class and settings.
    virtual void CreatePin(int PinIndex, TtrigBaseObj *&Pin);
};

// A pin: the end of wires. An output pin stores its wires as "<name>Cons" and "<name>C<i>".
class TtrigPin : public TtrigBaseObj
{
public:
    explicit TtrigPin(const QString &Name = QString());
    void SaveSelf(const QString &Prefix, Tcfg &Cfg) const override;
    void RestoreSelf(const QString &Prefix, const Tcfg &Cfg) override;
    // What a click on the pin does with the frame's selected pin (a fixed pin adds no line).
    void GetHint(int HintKind, bool &Show, QStringList &Lines) override;
    void PaintBody() override { PaintPin(); }
    virtual void PaintPin();
};

// A column of the schematic: one stage (match units, terms, pass-through and sequencer,
// output), with a header of two scroll buttons and optional tabs that select a formula mode.
class TtrigColumn : public TtrigBaseObj
{
public:
    struct TColButtonRec
    {
        bool Shown = true;
        bool Pressed = false;
        bool Toggle = false;
        bool Disabled = false;
        QString Caption;
        TtrigRect Rect;
        QPoint Arrow[3];
    };
    struct TColTabRec
    {
        QString Caption;
        bool Selected = false;
        TtrigBaseObj *Group = nullptr;
        uint8_t Mode = 0;
        TtrigRect Rect;
    };

    explicit TtrigColumn(const QString &Name = QString());
    void SetState(TtrigBaseObj *Sender, bool Upward, int StateKind, bool On) override;
    void CalcBounds() override;
    void LayoutStack(const std::vector<TtrigBaseObj *> &List) override;
    TtrigBaseObj *HitTest(int32_t X, int32_t Y) override;
    virtual void LayoutHeader();
    virtual void LayoutButtons();
    int ButtonAt(int32_t X, int32_t Y) const;
    int TabAt(int32_t X, int32_t Y) const;
    void PaintBody() override { PaintTabFrame(); }
    virtual void PaintTabFrame();
    virtual void PaintHeader();

    virtual void ScrollStep(int StepKind);
    virtual void ScrollBy(int32_t Delta);
    virtual void InitButtons();
    virtual void ButtonToggleOn(int) {}
    virtual void ButtonToggleOff(int) {}
    virtual void ButtonDown(int Button, Qt::MouseButton MouseButton, Qt::KeyboardModifiers Shift);
    virtual void ButtonUp();
    // Starts the scroll button under (X, Y).
    TtrigBaseObj *MouseDownAt(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                              int32_t Y) override;
    TtrigBaseObj *MouseUpAt(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                            int32_t Y) override;
    // Ends the scroll of the pressed button (one step when the repeat never fired).
    virtual void MouseUpAt();
    void AddTab(TtrigBaseObj *Group, uint8_t Mode, const QString &Caption);
    void StartAutoScroll(int StepKind);

    int32_t PressedButton = -1;
    TColButtonRec Buttons[2];
    bool HasTabs = false;
    int32_t TabCount = 0;
    int32_t CurrentTab = -1;
    std::vector<TColTabRec> Tabs;
    bool ShowHeader = true;
    bool Scrollable = true;
    int32_t RepeatKind = -1;
    TtrigRect HeaderRect;
    TtrigRect ButtonBar;
    int32_t MinOffset = 0;
    int32_t MaxOffset = 0;

private:
    bool FArmed = false;
};

// The hint box of the schematic: plain text (kind 4), an object's hint lines, or hidden (5).
class TtrigHint : public TtrigBaseObj
{
public:
    TtrigHint();
    void Measure();
    // Moves the measured box left and up so it ends before (Right, Bottom), and down to top 0.
    void KeepInside(int32_t Right, int32_t Bottom);
    void PaintBody() override;

    int32_t TextX = 0, TextY = 0, LineHeight = 0;
    QStringList Lines;
    bool HintsEnabled = true;
    int HintKind = 5;
};

// An empty filler that keeps room in a group.
class TtrigSpacerObj : public TtrigBaseObj
{
public:
    explicit TtrigSpacerObj(const QString &Name = QString());
};

// The root of a schematic: wired output pins for wire painting, the formula view and the
// four trigger programming operations of a hardware family.
class TtrigMaster : public TtrigBaseObj
{
public:
    explicit TtrigMaster(const QString &Name = QStringLiteral("TC1"));
    ~TtrigMaster() override;

    TtrigFrameHost *Frame = nullptr;
    QPointer<QWidget> PaintBox;
    std::unique_ptr<TtrigHint> HintBox;
    TtrigBaseObj *HotColumn = nullptr;
    TtrigBaseObj *FirstMatchUnit = nullptr;
    TtrigBaseObj *FirstTerms = nullptr;
    TtrigBaseObj *PassThrough = nullptr;
    TtrigBaseObj *TriggerOutput = nullptr;
    int FormulaMode = 3;
    TtrigBaseObj *FormulaRoot = nullptr;
    int MouseX = 0, MouseY = 0;
    TKMobj *Capture = nullptr;
    TFormulaLines FormulaLines;

    // 0 programmed, 1 not possible.
    virtual int ProgramAdvancedTrigger(uint64_t ChannelMask);
    virtual int ProgramSimpleTrigger(uint64_t ChannelMask, uint64_t SmplIG, uint64_t SmplHL,
                                     uint64_t SmplEE, uint64_t SmplTM);
    virtual int ProgramNeverTrigger(uint64_t ChannelMask);
    virtual int ProgramAlwaysTrigger(uint64_t ChannelMask);
    virtual void FitColumns();
    virtual void AttachAndRestore(QWidget *Box, const QString &Prefix, TParrot *NewParrot,
                                  const Tcfg &Cfg);
    virtual void ScrollIntoView(TtrigBaseObj *Object);
    virtual void SelectObject(TtrigBaseObj *Object);

    void AddConnection(TtrigBaseObj *PinA, TtrigBaseObj *PinB) override;
    void RemoveConnection(TtrigBaseObj *PinA, TtrigBaseObj *PinB) override;
    void Repaint() override;
    void Layout() override;
    void LayoutTopRow(const std::vector<TtrigBaseObj *> &List) override;
    TtrigBaseObj *HitTest(int32_t X, int32_t Y) override;
    // True with the pair when a wire lies within 10 pixels of (X, Y).
    bool WireAt(int32_t X, int32_t Y, TtrigBaseObj *&PinA, TtrigBaseObj *&PinB);
    void ShowHint(int32_t Right, int32_t Bottom, const QString &Text, TtrigBaseObj *Object,
                  int Kind);
    void TrackMouse(int32_t X, int32_t Y);
    void PaintHint();
    void PaintColumnHeaders();
    // Wires of every wired output pin; in pass 1 also the wire being drawn from a selected pin.
    void PaintWires(TtrigBaseObj *SelectedObj, int Pass) override;

    void SetFormulaMode(int Mode);
    void BuildFormula();
    void DescribeInto(TtrigBaseObj *Object, int Flags, TFormulaLines *Lines, bool Clear);
    TtrigBaseObj *FirstUsedSequencerState();
    TtrigColumn *FindColumnOf(const QString &ObjectName);
    int HardwareFamily() const { return Frame ? Frame->HardwareFamily() : 0; }

    // The width the visible fixed-width columns take side by side (0 without any).
    int32_t ColumnsWidth() const;
    // Bottom of an object (FrameRect bottom) as laid out; the last child's for a column.
    static int32_t BottomOf(const TtrigBaseObj *Object);
};

// Outlines of the gate symbols: an AND gate of 7 points, an OR gate of 24 (four Bezier
// segments of four points, the top and bottom lines, the input and output stubs).
std::vector<QPoint> BuildAndGateOutline(const TtrigRect &R);
std::vector<QPoint> BuildOrGateOutline(const TtrigRect &R, int32_t CentreY);
// Draws the gates with the canvas pen and fills them with its brush.
void DrawAndGate(TCanvas *Canvas, const std::vector<QPoint> &Points);
void DrawOrGate(TCanvas *Canvas, const std::vector<QPoint> &Points);

} // namespace kel
