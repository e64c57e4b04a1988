#pragma once

// The frame that shows and edits a trigger schematic: it creates the master of the connected
// analyser, paints it on its paint box, turns mouse input into highlight, selection, wiring and
// editing, and offers the four trigger programming operations.
//
// Notes on this unit:
//
// The paint box delivers its mouse events in the order the handlers rely on: MouseDown; on
// release Click, then MouseUp; on the second press DblClick instead of a second Click. The
// cursors of a right-button column drag (25 and 27 of the application's set) are Qt's
// SizeAllCursor and SizeVerCursor.
//
// The paint box sits in a scroll area: it fills the viewport and is never narrower than the sum
// of the master's column widths, so a narrow frame scrolls sideways; the columns keep scrolling
// their own contents vertically. A wheel that no column takes scrolls the area.

#include "trigger/triggerman.h"

#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QScrollArea;

namespace kel {

class Tcfg;
class TKMobj;
class TParrot;
class TtrigMaster;

// What the frame needs of the project-settings dialog that hosts it.
class TtrigobjHost
{
public:
    virtual ~TtrigobjHost() = default;
    virtual void SetTriggerEditing(bool Opening) = 0;
    virtual void EndObjectEdit(TtrigBaseObj *Clicked) = 0;
    virtual void RebuildMatchUnits() = 0;
    virtual void SetFormulaMode(int Mode) = 0;
    virtual int FormulaMode() const = 0;
    // The match menu of a unit at a screen point.
    virtual void PopupMatchMenu(TtrigBaseObj *Unit, const QPoint &Screen) = 0;
    // Repaints the formula list.
    virtual void RepaintFormula() = 0;
    // True while any object editor is open.
    virtual bool Editing() const = 0;
    // True while the host rebuilds its lists (suppresses highlight events).
    virtual bool Updating() const = 0;
};

class TtrigPaintBox;

class Ttrigobj : public QWidget, public TtrigFrameHost
{
public:
    explicit Ttrigobj(QWidget *Parent = nullptr);
    ~Ttrigobj() override;

    // Events to the host.
    std::function<void(TtrigBaseObj *)> OnSelectionChanged;
    std::function<void(TtrigBaseObj *, bool Show)> OnHighlightChanged;
    std::function<void(TtrigBaseObj *)> OnSchematicChanged;
    std::function<void(int Tab, int FormulaMode)> OnTabClick;

    // Set by the host.
    TtrigobjHost *Host = nullptr;
    TKMobj *Capture = nullptr;
    int HintKind = 0;

    // The four programming operations; 1 without a master.
    int ProgramAdvancedTrigger(uint64_t ChannelMask);
    int ProgramSimpleTrigger(uint64_t ChannelMask, uint64_t SmplIG, uint64_t SmplHL,
                             uint64_t SmplEE, uint64_t SmplTM);
    int ProgramNeverTrigger(uint64_t ChannelMask);
    int ProgramAlwaysTrigger(uint64_t ChannelMask);

    // Builds the master of the current analyser ("TC1") from Cfg.
    void CreateMaster(const Tcfg &Cfg, TParrot *Parrot);
    void SaveToCfg(Tcfg &Cfg) const;
    TtrigMaster *Master() const { return FMaster.get(); }
    int HardwareFamily() const override { return FHardwareFamily; }
    // The hardware id of the connected analyser (0 without a driver).
    virtual uint32_t CurrentHardwareId() const;
    // Makes the master of a hardware id (CreateTriggerMaster when empty).
    std::function<std::unique_ptr<TtrigMaster>(uint32_t HardwareId)> MasterFactory;

    void HighlightObject(TtrigBaseObj *Object, bool Force) override;
    void SelectObject(TtrigBaseObj *Object) override;
    void Notify(TtrigBaseObj *Object, bool Upward, int Code, bool On) override;
    void Invalidate() override;
    bool WireUnderMouse(TtrigBaseObj *&PinA, TtrigBaseObj *&PinB) const override;
    void ShowMatchMenu(TtrigBaseObj *Unit, int32_t X, int32_t Y) override;
    TtrigBaseObj *SelectedObj() const override { return SelectedObject; }
    TtrigBaseObj *ObjectInEdit() const override { return EditedObject; }
    QPoint MapToScreen(int32_t X, int32_t Y) const override;
    virtual void ClearHighlight();
    void ShowObjectHint(int Kind, TtrigBaseObj *Object, const QString &Text);
    bool OpenLocalEditor(TtrigBaseObj *Object);
    bool OpenEditor(TtrigBaseObj *Object);
    void BeginObjectEdit(TtrigBaseObj *Object);
    void EndActivationEdit(TtrigBaseObj *Object);
    void SetLocalEditorOpen(bool Open);
    void LocalEditorClosed(TtrigBaseObj *Object, bool Apply);
    void LocalEditorResized(int Height);
    void SetDialogEditorOpen(bool Open);
    void DialogEditorClosed();
    // The object under (X, Y): nil outside the master's rectangle.
    TtrigBaseObj *ObjectAt(int32_t X, int32_t Y) const;
    // Removes the wire under the mouse; false without one.
    bool RemoveWireUnderMouse();

    // Paint box handlers (paint-box coordinates).
    void PaintBox1MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void PaintBox1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void PaintBox1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void PaintBox1Click();
    void PaintBox1DblClick();
    void PaintBox1MouseLeave();
    bool PaintBox1MouseWheel(Qt::KeyboardModifiers Shift, int Delta);
    void PantriggerdrawMouseMove();

    QWidget *PaintBox() const;
    // The part of the paint box in view (paint-box coordinates).
    QRect VisibleArea() const;
    QScrollArea *DrawArea() const { return FPantriggerdraw; }
    QWidget *PanLocalEdit() const { return FPanLocalEdit; }

    bool LocalEditorOpen = false;
    bool DialogEditorOpen = false;
    int OpenEditors = 0;
    int LastMouseX = 0, LastMouseY = 0;
    bool Dragging = false;
    TtrigColumn *DragColumn = nullptr;
    bool SuppressDblClick = false;
    TtrigBaseObj *HighlightedObject = nullptr;
    TtrigBaseObj *SelectedObject = nullptr;
    TtrigBaseObj *EditedObject = nullptr;
    TtrigBaseObj *WirePinA = nullptr;
    TtrigBaseObj *WirePinB = nullptr;
    bool WireHit = false;
    bool Building = false;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    friend class TtrigPaintBox;
    void paintSchematic(QPainter &Painter);
    void layoutMaster();
    QPoint cursorPos() const { return FMousePos; }
    bool hostEditing() const { return Host && Host->Editing(); }
    bool hostUpdating() const { return Host && Host->Updating(); }

    std::unique_ptr<TtrigMaster> FMaster;
    int FHardwareFamily = 0;
    QScrollArea *FPantriggerdraw = nullptr; // scrolls the paint box sideways
    bool FLayingOut = false;
    TtrigPaintBox *FPaintBox = nullptr;
    QWidget *FPanLocalEdit = nullptr;
    QPoint FMousePos; // the paint-box point of the last mouse event
};

} // namespace kel
