#pragma once

// The virtual-channel diagram of the channel options frame: the logic of the current channel as
// four columns (five physical inputs, five product terms, the sum gate, the result). The user
// wires pins by clicking one end and then the other, in either direction, and changes a gate's
// symbol through a pop-up list opened with the right button.
//
// The objects hold no network state: every mask and symbol lives in the frame's edit copy, so a
// rebuild (after every commit) loses only hover, press, list and connection state. A wire is
// stored at both of its ends; connecting and disconnecting update both. A commit or rebuild that
// an object asks for while it handles the mouse runs once it has returned.
//
// Rectangles follow the exclusive convention: right = x + width, bottom = y + height.

#include "acquisition/hwif_options.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace kel {

class THWOpChannels;
class TVChanBox;

// Pin kinds: a gate's input, an output (an input's true output, a product term's output), an
// input's inverted output.
enum : int
{
    VCP_INPUT = 1,
    VCP_OUTPUT = 2,
    VCP_INVERTED = 3,
};

// Text of hint code 1 to 6; empty for any other code.
QString PinHintText(int Code);

// Draws gate symbol Symbol (VCG_*) into Rect as a filled path with the painter's pen and brush.
void DrawGateSymbol(QPainter &P, const QRect &Rect, uint8_t Symbol);

struct TVCpin
{
    int Kind = 0;
    QPoint Point;
    QRect Rect; // the point +- 4 pixels
};

class TVCdrawobj
{
public:
    TVCdrawobj(int Column, int Row, TVChanBox *Box) : Row(Row), Column(Column), Box(Box) {}
    virtual ~TVCdrawobj() = default;
    TVCdrawobj(const TVCdrawobj &) = delete;
    TVCdrawobj &operator=(const TVCdrawobj &) = delete;

    virtual void MouseDown() {}
    virtual void MouseMove() {}
    virtual void MouseUp(Qt::MouseButton Button, const QPoint &At);
    virtual void Paint(QPainter &P, const QPoint &Mouse);
    virtual void SetColors(QPainter &P, const QPoint &Mouse);
    // The pin under At: Paint non-null outlines it and sets the hint; Click acts on it.
    // True when a hint code applied.
    virtual bool HitPins(const QPoint &At, QPainter *Paint, bool Click);
    virtual bool ListMouseMove(const QPoint &At);
    virtual bool ListMouseUp(const QPoint &At);
    virtual void PaintList(QPainter &) {}
    virtual void OpenList(const QPoint &At);
    virtual void CloseList();
    virtual void Layout() {}
    virtual void LoadState() { Active = true; }
    virtual bool IsModified() const { return false; }
    // Sets (clears) the wire's bit at this end.
    virtual void Connect(int OtherKind, int OwnKind, int OtherRow);
    virtual void Disconnect(int OtherKind, int OwnKind, int OtherRow);

    // Codes 1 to 6 set the pin hint text; any code outlines Rect in red.
    void ShowPinHint(QPainter *P, const QRect &Rect, int Code);
    // The list entry at At; -1 outside the list.
    int ListItemAt(const QPoint &At) const;
    const TVCpin *Pin(int Kind) const;
    const std::vector<TVCpin> &Pins() const { return FPins; }

    int Row;
    int Column;
    QRect ObjRect;
    QRect Body; // the object rectangle less 8 pixels at top and bottom
    QPoint InputPoint;
    QPoint OutputPoint;
    bool Active = false;
    QColor BrushColor, PenColor, TextColor;

    // Symbol list.
    int ListHover = -1;
    int ListChosen = -1;
    QRect ListRect;
    QRect SymbolRect; // within an entry
    QPoint ListAnchor;
    int ListCount = 0;
    int ListEntryHeight = 0;
    int ListWidth = 0;

protected:
    // Whether own pin OwnKind takes a wire from the source (column, pin kind); whether the wire
    // to source row SourceRow is set there; whether the pin has any wire.
    virtual bool accepts(int OwnKind, int SourceColumn, int SourceKind) const;
    virtual bool wiredTo(int OwnKind, int SourceKind, int SourceRow) const;
    virtual bool hasWire(int OwnKind) const;
    void setWire(int OtherKind, int OwnKind, int OtherRow, bool On);
    virtual void setBit(int OtherKind, int OwnKind, uint8_t Bit, bool On);
    void paintPin(QPainter &P, const TVCpin &Pin, bool Wired) const;

    // The current channel in the edit copy and in the driver's record.
    Tvdata &data() const;
    const Tvdata &stored() const;
    const ThwoCHANRec &record() const;
    int channelNumber() const;

    TVChanBox *Box;
    std::vector<TVCpin> FPins;
};

// A physical input (column 0).
class TVCPHYSobj : public TVCdrawobj
{
public:
    using TVCdrawobj::TVCdrawobj;
    void Layout() override;
    void Paint(QPainter &P, const QPoint &Mouse) override;
    bool HitPins(const QPoint &At, QPainter *Paint, bool Click) override;
    void LoadState() override;
    bool IsModified() const override;
    // The input's channel (driver's record).
    int InputChannel() const;

    int NumberPoints = 6;
    QRect NumberBox, ColorBox;
    int SymbolSize = 0; // d: the triangle's side
    QColor Probe;

protected:
    bool accepts(int OwnKind, int SourceColumn, int SourceKind) const override;
    bool wiredTo(int OwnKind, int SourceKind, int SourceRow) const override;
    bool hasWire(int OwnKind) const override;
    void setBit(int OtherKind, int OwnKind, uint8_t Bit, bool On) override;
};

// The gates: a product term or the sum.
class TVCLOGICobj : public TVCdrawobj
{
public:
    using TVCdrawobj::TVCdrawobj;
    void Layout() override;
    void Paint(QPainter &P, const QPoint &Mouse) override;
    void MouseUp(Qt::MouseButton Button, const QPoint &At) override;
    bool HitPins(const QPoint &At, QPainter *Paint, bool Click) override;
    bool ListMouseUp(const QPoint &At) override;
    void PaintList(QPainter &P) override;
    void OpenList(const QPoint &At) override;

    virtual uint8_t GetSymbol() const { return 0; }
    // Stores a new symbol; commits when it differs from the driver's record.
    virtual void SetSymbol(uint8_t Symbol) { (void)Symbol; }

    QRect Gate;

protected:
    virtual bool showsOutputPin() const { return false; }
};

// A product term (column 1).
class TVCPRODobj : public TVCLOGICobj
{
public:
    using TVCLOGICobj::TVCLOGICobj;
    void LoadState() override;
    bool IsModified() const override;
    uint8_t GetSymbol() const override;
    void SetSymbol(uint8_t Symbol) override;

protected:
    bool showsOutputPin() const override { return true; }
    bool accepts(int OwnKind, int SourceColumn, int SourceKind) const override;
    bool wiredTo(int OwnKind, int SourceKind, int SourceRow) const override;
    bool hasWire(int OwnKind) const override;
    void setBit(int OtherKind, int OwnKind, uint8_t Bit, bool On) override;
};

// The sum gate (column 2); its output always drives the result.
class TVCSUMobj : public TVCLOGICobj
{
public:
    using TVCLOGICobj::TVCLOGICobj;
    void Layout() override;
    bool IsModified() const override;
    uint8_t GetSymbol() const override;
    void SetSymbol(uint8_t Symbol) override;

protected:
    bool accepts(int OwnKind, int SourceColumn, int SourceKind) const override;
    bool wiredTo(int OwnKind, int SourceKind, int SourceRow) const override;
    bool hasWire(int OwnKind) const override;
    void setBit(int OtherKind, int OwnKind, uint8_t Bit, bool On) override;
};

// The resulting channel (column 3): "Virtual" or "Real" over its number.
class TVCRESULTobj : public TVCdrawobj
{
public:
    using TVCdrawobj::TVCdrawobj;
    void Layout() override;
    void Paint(QPainter &P, const QPoint &Mouse) override;
    bool HitPins(const QPoint &At, QPainter *Paint, bool Click) override;
    // "Virtual" when the channel's virtual flag is set in the edit copy, else "Real".
    QString Label() const;

    QRect ResultBox, LabelRect;
    int NumberPoints = 6;
};

// The paint box of the diagram and the host of its objects.
class TVChanBox : public QWidget
{
public:
    TVChanBox(THWOpChannels *Frame, QWidget *Parent);
    ~TVChanBox() override;

    // The state of a freshly set-up frame: no hover, press, connection or list; hints on.
    void ResetState();
    void LayoutDiagram();
    // Recreates the objects for the current channel (none without one).
    void BuildDiagram();
    void LoadObjectStates();
    bool AnyObjectModified() const;
    bool Built() const { return FBuilt; }
    void HitTest(const QPoint &At, bool Press);

    // Offered to the objects.
    void StartConnection(TVCdrawobj *Object, int PinKind, const QPoint &Point, const QRect &Rect);
    void EndConnection();
    void SetMessageHint(const QString &Text);
    void ClearMessageHint(bool Repaint);
    void OpenSymbolList(TVCdrawobj *Object);
    void CloseSymbolList();
    void SetPinHintText(const QString &Text) { FPinHintText = Text; }
    // Commits the frame once the current mouse handling is done.
    void CommitLater() { FCommitPending = true; }

    THWOpChannels *Frame() const { return FFrame; }
    TVCdrawobj *Object(int Column, int Row) const;
    TVCdrawobj *Hovered() const { return FHovered; }
    TVCdrawobj *Pressed() const { return FPressed; }
    TVCdrawobj *Source() const { return FSource; }
    TVCdrawobj *ListObject() const { return FListObject; }
    int SourceKind() const { return FSourceKind; }
    bool Connecting() const { return FConnecting; }
    bool ListMode() const { return FListMode; }
    QPoint MousePoint() const { return FMouse; }
    QRect BorderRect() const { return FBorder; }
    // The text of the hint box of the last paint; empty when none was shown.
    QString ShownHint() const { return FShownHint; }

    bool HintsEnabled = true;
    static QColor Background() { return {247, 244, 234}; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    // The frame's: the next or previous channel.
    void wheelEvent(QWheelEvent *Event) override;

private:
    struct TVcolumndata
    {
        int Width = 0;
        QRect ColRect;
        QRect Inner;
        int Count = 0;
        std::vector<std::unique_ptr<TVCdrawobj>> Objects;
    };

    void paintObjects(QPainter &P);
    void paintConnections(QPainter &P);
    void paintHintBox(QPainter &P, const QString &Text);
    void paintBorder(QPainter &P);
    void clearPointerState();
    void runPending();

    THWOpChannels *FFrame;
    std::array<TVcolumndata, 4> FColumns;
    QRect FBorder;
    bool FBuilt = false;
    QPoint FMouse{-1, -1};
    TVCdrawobj *FHovered = nullptr;
    TVCdrawobj *FPressed = nullptr;
    bool FConnecting = false;
    TVCdrawobj *FSource = nullptr;
    int FSourceKind = 0;
    QRect FSourceRect{-1, -1, 0, 0};
    QPoint FSourcePoint{-1, -1};
    bool FListMode = false;
    TVCdrawobj *FListObject = nullptr;
    bool FPinHintShown = false;
    QString FPinHintText;
    bool FMessagePending = false;
    QString FMessageText;
    QString FShownHint;
    bool FCommitPending = false;
    bool FRefreshPending = false;
};

} // namespace kel
