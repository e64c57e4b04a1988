/*
 * Shows the trigger schematic and turns mouse input into highlighting, selecting, wiring and
 * editing of its objects. CreateMaster builds the object tree for the connected hardware and
 * restores it from a configuration; the paint box then forwards its events to the frame's
 * handlers, which hit-test the tree and go through HighlightObject and SelectObject. Finished
 * edits reach Notify, which rebuilds the formula and tells the listener. The highlighted, selected
 * and edited objects and the two wire pins are plain pointers into the tree, so they must be
 * cleared before the master is replaced.
 */
#include "settings/dialog/trigobj.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_controller.h"
#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "trigger/trigmaster.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

namespace kel {

namespace {

// FixedInput pins count as inputs too; a null object gives false.
bool isInputPin(const TtrigBaseObj *Object)
{
    return Object && Object->IsPin() &&
           (Object->Direction == trigdir::Input || Object->Direction == trigdir::FixedInput);
}

// Looks only at Pin's own connection list, so Pin must not be null.
bool wiredTo(const TtrigBaseObj *Pin, const TtrigBaseObj *Other)
{
    for (const TtrigBaseObj *far : Pin->Connections())
        if (far == Other)
            return true;
    return false;
}

// Reaches the whole subtree. paintSchematic lends its local canvas this way and calls again with
// null, since the canvas dies when painting ends.
void setCanvas(TtrigBaseObj &Object, TCanvas *Canvas)
{
    Object.Canvas = Canvas;
    for (const auto &child : Object.Contents())
        setCanvas(*child, Canvas);
}

// Several ids can share a family, as the four of family 2 do. 0 stands for an unsupported id and
// keeps CreateMaster from building a tree.
int familyOf(uint32_t HardwareId)
{
    switch (HardwareId) {
    case 0x5A3C1000:
        return 1;
    case 0x5A3C1001:
    case 0x5A3C1007:
    case 0x5A3C1008:
    case 0x5A3C1009:
        return 2;
    case 0x5A3C1002:
        return 3;
    case 0x5A3C1003:
        return 4;
    case 0x5A3C1004:
        return 7;
    case 0x5A3C1005:
        return 6;
    case 0x5A3C1006:
        return 5;
    default:
        return 0;
    }
}

} // namespace

// The paint box: a back-buffered surface whose events follow the order the frame's handlers
// expect (a second press is a double click and gives no click).
class TtrigPaintBox : public QWidget
{
public:
    explicit TtrigPaintBox(Ttrigobj &Frame, QWidget *Parent) : QWidget(Parent), FFrame(Frame)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer erases the background, so each paint has to cover the whole widget.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage buffer(size(), QImage::Format_RGB32);
        {
            // The image starts uninitialised; paintSchematic fills it with its background
            // rectangle first. The inner scope ends this painter before the image is drawn on the
            // widget.
            QPainter p(&buffer);
            FFrame.paintSchematic(p);
        }
        QPainter(this).drawImage(0, 0, buffer);
    }
    void mouseMoveEvent(QMouseEvent *E) override
    {
        // Hovering is enough to take the keyboard focus; no click is needed.
        setFocus();
        const QPoint p = E->position().toPoint();
        FFrame.PaintBox1MouseMove(E->buttons(), E->modifiers(), p.x(), p.y());
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        const QPoint p = E->position().toPoint();
        FFrame.PaintBox1MouseDown(E->button(), E->modifiers(), p.x(), p.y());
        FDouble = false;
    }
    // Qt sends this event in place of the second press, so the press handler is called here as
    // well. A left double click thus runs Down, Click, Up, Down, DblClick, Up.
    void mouseDoubleClickEvent(QMouseEvent *E) override
    {
        const QPoint p = E->position().toPoint();
        FFrame.PaintBox1MouseDown(E->button(), E->modifiers(), p.x(), p.y());
        FDouble = true;
        if (E->button() == Qt::LeftButton)
            FFrame.PaintBox1DblClick();
    }
    void mouseReleaseEvent(QMouseEvent *E) override
    {
        const QPoint p = E->position().toPoint();
        FFrame.FMousePos = p;
        // A click needs a left release inside the box that does not end a double click, and it is
        // handled before the mouse-up handler.
        if (E->button() == Qt::LeftButton && !FDouble && rect().contains(p))
            FFrame.PaintBox1Click();
        FDouble = false;
        FFrame.PaintBox1MouseUp(E->button(), E->modifiers(), p.x(), p.y());
    }
    void leaveEvent(QEvent *) override { FFrame.PaintBox1MouseLeave(); }
    void wheelEvent(QWheelEvent *E) override
    {
        // An ignored wheel event travels on to the parent widget.
        if (FFrame.PaintBox1MouseWheel(E->modifiers(), E->angleDelta().y()))
            E->accept();
        else
            E->ignore();
    }

private:
    Ttrigobj &FFrame;
    bool FDouble = false;
};

Ttrigobj::Ttrigobj(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("trigobj1"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(0)));
    setPalette(pal);
    FPantriggerdraw = new QScrollArea(this);
    FPantriggerdraw->setObjectName(QStringLiteral("Pantriggerdraw"));
    FPantriggerdraw->setFrameShape(QFrame::NoFrame);
    // layoutMaster sizes the paint box itself, so the scroll area must not stretch it.
    FPantriggerdraw->setWidgetResizable(false);
    FPantriggerdraw->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FPaintBox = new TtrigPaintBox(*this, nullptr);
    FPaintBox->setObjectName(QStringLiteral("PaintBox1"));
    // The scroll area takes ownership of the paint box, which was created without a parent.
    FPantriggerdraw->setWidget(FPaintBox);
    FPanLocalEdit = new QWidget(this);
    FPanLocalEdit->setObjectName(QStringLiteral("PanLocalEdit"));
    FPanLocalEdit->hide();
    setMouseTracking(true);
}

// The pointers are dropped before the tree they point into. The tree goes while the child widgets
// still exist, because Qt deletes those after this body.
Ttrigobj::~Ttrigobj()
{
    HighlightedObject = SelectedObject = EditedObject = nullptr;
    FMaster.reset();
}

QWidget *Ttrigobj::PaintBox() const
{
    return FPaintBox;
}

// Without a capture or driver the id is 0, which familyOf maps to no family.
uint32_t Ttrigobj::CurrentHardwareId() const
{
    const TKMHW *driver = Capture ? Capture->Driver() : nullptr;
    return driver ? driver->GetDeviceId() : 0;
}

// Returns 1 without a master, as do the three programming calls below.
int Ttrigobj::ProgramAdvancedTrigger(uint64_t ChannelMask)
{
    return FMaster ? FMaster->ProgramAdvancedTrigger(ChannelMask) : 1;
}

int Ttrigobj::ProgramSimpleTrigger(uint64_t ChannelMask, uint64_t SmplIG, uint64_t SmplHL,
                                   uint64_t SmplEE, uint64_t SmplTM)
{
    return FMaster ? FMaster->ProgramSimpleTrigger(ChannelMask, SmplIG, SmplHL, SmplEE, SmplTM) : 1;
}

int Ttrigobj::ProgramNeverTrigger(uint64_t ChannelMask)
{
    return FMaster ? FMaster->ProgramNeverTrigger(ChannelMask) : 1;
}

int Ttrigobj::ProgramAlwaysTrigger(uint64_t ChannelMask)
{
    return FMaster ? FMaster->ProgramAlwaysTrigger(ChannelMask) : 1;
}

void Ttrigobj::CreateMaster(const Tcfg &Cfg, TParrot *Parrot)
{
    // Everything that points into the old tree is cleared before the tree is destroyed.
    SelectedObject = HighlightedObject = nullptr;
    WirePinA = WirePinB = nullptr;
    WireHit = false;
    EditedObject = nullptr;
    DragColumn = nullptr;
    FMaster.reset();
    const uint32_t id = CurrentHardwareId();
    FHardwareFamily = familyOf(id);
    std::unique_ptr<TtrigMaster> master;
    // A MasterFactory, if set, takes the place of the standard creation.
    if (FHardwareFamily)
        master = MasterFactory ? MasterFactory(id) : CreateTriggerMaster(id);
    // Reached for an unknown id and for a factory that returned nothing; the family goes back to 0
    // so that it agrees with the missing master.
    if (!master) {
        FHardwareFamily = 0;
        FPaintBox->update();
        return;
    }
    // Ends the building state and asks for a repaint on each way out of the function, an exception
    // included.
    struct TBuilding
    {
        Ttrigobj &frame;
        ~TBuilding()
        {
            frame.Building = false;
            frame.FPaintBox->update();
        }
    } building{*this};
    // While this is set, Notify still rebuilds the formula but does not report a changed
    // schematic, so restoring a setup is not taken for a user's edit.
    Building = true;
    FMaster = std::move(master);
    // The owner links and the size are in place before AttachAndRestore, so the restored objects
    // can already rely on them.
    FMaster->Capture = Capture;
    FMaster->Frame = this;
    FMaster->HintCaption.clear();
    FMaster->Width = FPaintBox->width();
    FMaster->Height = FPaintBox->height();
    FMaster->AttachAndRestore(FPaintBox, QStringLiteral("TC1"), Parrot, Cfg);
    if (FMaster->TriggerOutput)
        HighlightObject(FMaster->TriggerOutput, false);
}

// Without a master Cfg is left untouched.
void Ttrigobj::SaveToCfg(Tcfg &Cfg) const
{
    if (FMaster)
        FMaster->SaveTree(FMaster->Name, Cfg);
}

// Clears the flags on the object itself first, then those left in the tree, and hides the hint. A
// hint must therefore be shown after a highlight change, not before it.
void Ttrigobj::ClearHighlight()
{
    if (HighlightedObject) {
        HighlightedObject->SetState(nullptr, false, trigstate::Highlight, false);
        HighlightedObject->SetState(nullptr, false, trigstate::Path, false);
    }
    if (FMaster) {
        FMaster->ClearHighlight();
        FMaster->HintBox->Visible = false;
    }
    HighlightedObject = nullptr;
    FPaintBox->update();
}

void Ttrigobj::HighlightObject(TtrigBaseObj *Object, bool Force)
{
    bool changed = false;
    if (Object) {
        // A column is taken only if its style allows it and, without Force, only if it is not lit
        // yet. Other objects are always taken, so lighting the same one again counts as a change.
        // A refused column leaves the old highlight in place.
        const bool take =
            Object->Kind != trigkind::Column ||
            ((Object->Style & Highlightable) && (Force || !Object->Has(TtrigState::Highlighted)));
        if (take) {
            ClearHighlight();
            HighlightedObject = Object;
            Object->SetState(nullptr, false, trigstate::Highlight, true);
            Object->SetState(nullptr, false, trigstate::Path, true);
            changed = true;
        }
    } else if (HighlightedObject) {
        ClearHighlight();
        changed = true;
    }
    // The path starts at the selected object if there is one, so hovering elsewhere does not move
    // it. It is laid again on each call, as ClearHighlight may just have removed it.
    if (TtrigBaseObj *origin = SelectedObject ? SelectedObject : HighlightedObject) {
        if (origin->Kind == trigkind::SeqCounter)
            origin->HighlightPath(origin, origin, 1);
        else
            origin->SetState(nullptr, true, trigstate::Path, true);
        if (!SelectedObject && origin->IsBlock()) {
            origin->HighlightPath(nullptr, nullptr, 1);
            // A hovered block is walked with both codes, 1 and 3; the other branches use 1 alone.
            origin->HighlightPath(nullptr, nullptr, 3);
        } else if (isInputPin(origin)) {
            // From an input pin the path continues at the far end of each wire and through the
            // block that owns that end.
            for (TtrigBaseObj *far : origin->Connections()) {
                TtrigBaseObj *block = SelectedObject ? origin->Block : nullptr;
                far->SetState(block, true, trigstate::Path, true);
                if (far->Block)
                    far->Block->HighlightPath(block, block, 1);
            }
        } else if (origin->Block && (origin->IsPin() || origin->HasConnections())) {
            origin->Block->HighlightPath(nullptr, nullptr, 1);
        }
    }
    // Listeners hear of real changes only. While something is selected they hear of forced ones
    // alone, and nothing while the host is updating.
    if (changed && OnHighlightChanged && (!SelectedObject || Force) && !hostUpdating())
        OnHighlightChanged(Object, true);
}

// Works as a toggle: passing the selected object again, or null, deselects. Callers that want an
// object to stay selected have to compare it with SelectedObject first. Columns leave the
// selection as it is.
void Ttrigobj::SelectObject(TtrigBaseObj *Object)
{
    if (Object && Object->Kind == trigkind::Column)
        return;
    TtrigBaseObj *before = SelectedObject;
    // Quiet skips the highlight change, because the caller sets a new highlight or clears it right
    // after.
    auto deselect = [this](bool Quiet) {
        if (SelectedObject)
            SelectedObject->SetState(nullptr, false, trigstate::Select, false);
        SelectedObject = nullptr;
        if (!Quiet)
            HighlightObject(nullptr, true);
    };
    auto select = [this](TtrigBaseObj *O, bool Force) {
        // Runs before SelectedObject is set, so the path starts at the new object and the
        // highlight listener is not held back by the selection.
        HighlightObject(O, Force);
        O->SetState(nullptr, false, trigstate::Select, true);
        SelectedObject = O;
    };
    if (!Object || Object == SelectedObject) {
        if (SelectedObject)
            deselect(false);
    } else if (!SelectedObject) {
        select(Object, !hostUpdating());
    } else {
        deselect(true);
        // When replacing a selection, a pin must agree through CanSelect; if it refuses, nothing
        // stays selected or lit.
        if (!Object->IsPin() || Object->CanSelect())
            select(Object, true);
        else
            HighlightObject(nullptr, true);
    }
    if (SelectedObject && SelectedObject->HintOnHover)
        ShowObjectHint(HintKind, SelectedObject, SelectedObject->HintCaption);
    else
        FPaintBox->update();
    // Comparing with the earlier selection keeps a call without effect silent, such as null with
    // nothing selected.
    if (SelectedObject != before && OnSelectionChanged)
        OnSelectionChanged(Object);
}

void Ttrigobj::ShowObjectHint(int Kind, TtrigBaseObj *Object, const QString &Text)
{
    if (!FMaster)
        return;
    const QRect view = VisibleArea();
    // QRect::right() is one less than the true edge, hence the + 1: a view 800 wide starting at 0
    // puts the hint at x = 770. A hint without an object is shown as kind 5.
    FMaster->ShowHint(view.right() + 1 - 30, view.bottom() + 1 - 30, Text, Object,
                      Object ? Kind : 5);
    FPaintBox->update();
}

// Downward calls pass the state on to the master. Upward, only Modify has an effect: the formula
// is rebuilt first, so the listener finds it up to date.
void Ttrigobj::Notify(TtrigBaseObj *Object, bool Upward, int Code, bool On)
{
    if (!FMaster)
        return;
    if (!Upward) {
        FMaster->SetState(Object, false, Code, On);
        return;
    }
    if (Code == trigstate::Modify) {
        FMaster->BuildFormula();
        if (!Building && OnSchematicChanged)
            OnSchematicChanged(Object);
    }
}

void Ttrigobj::Invalidate()
{
    FPaintBox->update();
}

// The pins are handed out even if the result is false, so callers must test the result before
// using them.
bool Ttrigobj::WireUnderMouse(TtrigBaseObj *&PinA, TtrigBaseObj *&PinB) const
{
    PinA = WirePinA;
    PinB = WirePinB;
    return WireHit && WirePinA && WirePinB;
}

void Ttrigobj::ShowMatchMenu(TtrigBaseObj *Unit, int32_t X, int32_t Y)
{
    if (Host)
        Host->PopupMatchMenu(Unit, MapToScreen(X, Y));
}

QPoint Ttrigobj::MapToScreen(int32_t X, int32_t Y) const
{
    return FPaintBox->mapToGlobal(QPoint(X, Y));
}

TtrigBaseObj *Ttrigobj::ObjectAt(int32_t X, int32_t Y) const
{
    if (!FMaster || !FMaster->Bounds.Contains(X, Y))
        return nullptr;
    return FMaster->HitTest(X, Y);
}

void Ttrigobj::PaintBox1MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X,
                                  int Y)
{
    FMousePos = QPoint(X, Y);
    if (!FMaster)
        return;
    FMaster->TrackMouse(X, Y);
    TtrigBaseObj *object = FMaster->HitTest(X, Y);
    // The right button scrolls a column and nothing else: the return below keeps highlights and
    // wires as they were during the drag.
    if (Buttons & Qt::RightButton) {
        if (!Dragging && object) {
            TtrigColumn *column = FMaster->FindColumnOf(object->Name);
            // More than 4 pixels from the press are needed to start, so a slightly shaky right
            // click does not become a drag.
            if (column && column->Scrollable && std::abs(Y - LastMouseY) > 4) {
                Dragging = true;
                DragColumn = column;
            }
        }
        if (Dragging) {
            FPaintBox->setCursor(Qt::SizeVerCursor);
            // The reference point moves only when a scroll is made, so slow movement adds up
            // instead of being lost. A move of 5 pixels scrolls by 5, or by 20 with Ctrl.
            if (DragColumn && std::abs(Y - LastMouseY) > 2) {
                const int factor = Shift.testFlag(Qt::ControlModifier) ? 4 : 1;
                DragColumn->ScrollBy((Y - LastMouseY) * factor);
                LastMouseX = X;
                LastMouseY = Y;
            }
        } else {
            FPaintBox->setCursor(Qt::SizeAllCursor);
        }
        return;
    }
    WireHit = false;
    const bool pinSelected = SelectedObject && SelectedObject->IsPin();
    // An object that is already lit matches neither this branch nor the next, so resting on it
    // changes nothing.
    if (object && object->Has(TtrigState::Active) && object->Visible &&
        !object->Has(TtrigState::Highlighted) && !(object->Style & Transparent)) {
        // With a pin selected, only that pin and pins it could be wired to light up. CanConnect
        // with true asks the question; with false it acts.
        bool take;
        if (!SelectedObject)
            take = true;
        else if (pinSelected && object->IsPin())
            take = object == SelectedObject || SelectedObject->CanConnect(object, true);
        else
            take = !pinSelected;
        if (take) {
            HighlightObject(object, false);
            if (object->HintOnHover) {
                object->MouseMoveAt(Shift, X, Y);
                ShowObjectHint(HintKind, object, object->HintCaption);
            } else {
                FPaintBox->update();
            }
        } else {
            HighlightObject(nullptr, false);
            FPaintBox->update();
        }
    } else if (!object || !object->Has(TtrigState::Active) || !object->Visible) {
        HighlightObject(nullptr, false);
        // Wires are looked for only where no active object lies and no pin is waiting for a
        // partner.
        if (!pinSelected)
            WireHit = FMaster->WireAt(X, Y, WirePinA, WirePinB);
        FPaintBox->update();
        if (WireHit) {
            // Ctrl picks the other end of the wire.
            TtrigBaseObj *pin = Shift.testFlag(Qt::ControlModifier) ? WirePinA : WirePinB;
            HighlightObject(pin, false);
            const QRect view = VisibleArea();
            // Comes after HighlightObject, which hides the hint. Kind 4 marks the wire hint, and
            // PaintBox1DblClick tests for it before removing a wire.
            FMaster->ShowHint(view.right() + 1 - 30, view.bottom() + 1 - 30,
                              QStringLiteral("Dbl-Click or Press Delete to Clear Connection"),
                              nullptr, 4);
            FPaintBox->repaint();
        }
    }
    // The highlight changes above may have cleared the selected object's path, so it is laid
    // again, with code 3 for an input and 1 for an output.
    if (SelectedObject && !SelectedObject->IsPin() &&
        (SelectedObject->Direction == trigdir::Input ||
         SelectedObject->Direction == trigdir::Output))
        SelectedObject->HighlightPath(SelectedObject, SelectedObject,
                                      SelectedObject->Direction == trigdir::Input ? 3 : 1);
}

void Ttrigobj::PaintBox1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    FMousePos = QPoint(X, Y);
    LastMouseX = X;
    LastMouseY = Y;
    Dragging = false;
    DragColumn = nullptr;
    if (!FMaster)
        return;
    // The highlighted object has priority over the one under the pointer, so a press goes to what
    // the user sees lit.
    TtrigBaseObj *target = HighlightedObject ? HighlightedObject : FMaster->HitTest(X, Y);
    if (target && target->Visible) {
        if (Button == Qt::LeftButton || Button == Qt::MiddleButton) {
            target->MouseDownAt(Button, Shift, X, Y);
            auto *column = dynamic_cast<TtrigColumn *>(target);
            const int tab = column && column->HasTabs ? column->TabAt(X, Y) : -1;
            // A tab press is reported with its index and mode and does not go on to TrackMouse.
            if (tab >= 0 && OnTabClick)
                OnTabClick(tab, column->Tabs[size_t(tab)].Mode);
            else
                FMaster->TrackMouse(X, Y);
        } else if (Button == Qt::RightButton) {
            // Only an object that answers with itself is selected. As SelectObject toggles, a
            // right press on the selected object deselects it.
            if (target->MouseDownAt(Button, Shift, X, Y) == target &&
                target->Kind != trigkind::Column) {
                HighlightObject(target, false);
                SelectObject(target);
                FMaster->TrackMouse(X, Y);
            }
        }
    }
    FPaintBox->update();
}

void Ttrigobj::PaintBox1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // The move handler changes the cursor once the right button is held and moved, so an arrow
    // means a plain release. Otherwise the release just ends the drag.
    if (!Dragging && FPaintBox->cursor().shape() == Qt::ArrowCursor) {
        WireHit = false;
        if (!FMaster)
            return;
        if (TtrigBaseObj *object = FMaster->HitTest(X, Y)) {
            // Raises Modify when the block is left, that is after MouseUpAt has made its changes.
            struct TModified
            {
                TtrigBaseObj *o;
                ~TModified() { o->SetState(nullptr, true, trigstate::Modify, true); }
            } modified{object};
            object->MouseUpAt(Button, Shift, X, Y);
        }
        return;
    }
    FPaintBox->unsetCursor();
    Dragging = false;
    DragColumn = nullptr;
}

void Ttrigobj::PaintBox1Click()
{
    if (!FMaster)
        return;
    const QPoint at = cursorPos();
    TtrigBaseObj *object = ObjectAt(at.x(), at.y());
    WireHit = false;
    // Remembers that this click belonged to wiring; a double click following it is then swallowed
    // instead of opening an editor.
    SuppressDblClick = SelectedObject && SelectedObject->IsPin();
    if (hostEditing() && EditedObject) {
        // An edit of style 2 stays open when the click lands on a column or pin, so wiring is
        // possible meanwhile. Any other click ends the edit.
        const bool keep = EditedObject->EditStyle == 2 && object &&
                          (object->Kind == trigkind::Column || object->IsPin());
        if (!keep) {
            TtrigBaseObj *edited = EditedObject;
            Host->EndObjectEdit(object);
            HighlightObject(object, false);
            // Clicking a different object during an edit opens that one at once, without a real
            // double click.
            if (object && object != edited) {
                PaintBox1DblClick();
                return;
            }
        }
    }
    if (object && object->Has(TtrigState::Active) && object->Visible) {
        if (object == SelectedObject) {
            SelectObject(nullptr);
        } else if (!SelectedObject || !SelectedObject->IsPin()) {
            HighlightObject(object, false);
            SelectObject(object);
            // SelectObject may have refused, so the click is passed on only if something is
            // selected.
            if (SelectedObject)
                SelectedObject->Click(object, at.x(), at.y());
        } else if (object->IsPin()) {
            TtrigBaseObj *pin = SelectedObject;
            bool done = false;
            // On an existing wire CanConnect removes the connection, and its result may be false
            // even so; the second wiredTo checks whether the wire is really gone.
            if (wiredTo(pin, object))
                done = pin->CanConnect(object, false) || !wiredTo(pin, object);
            else if (pin->CanConnect(object, true))
                done = pin->CanConnect(object, false);
            // After a refused connection the first pin stays selected and another partner can be
            // tried.
            if (done) {
                SelectObject(nullptr);
                if (object->HintOnHover)
                    ShowObjectHint(HintKind, object, object->HintCaption);
            }
        }
    } else if (!object && SelectedObject && SelectedObject->IsPin()) {
        HighlightObject(nullptr, true);
        SelectObject(nullptr);
    }
}

bool Ttrigobj::RemoveWireUnderMouse()
{
    if (!WirePinA || !WirePinB)
        return false;
    // Connecting two pins that are already wired takes the wire away. The pins are cleared next,
    // so a second call returns false.
    WirePinA->CanConnect(WirePinB, false);
    WirePinA = WirePinB = nullptr;
    WireHit = false;
    HighlightObject(nullptr, true);
    SelectObject(nullptr);
    FPaintBox->update();
    return true;
}

void Ttrigobj::PaintBox1DblClick()
{
    if (SuppressDblClick) {
        SuppressDblClick = false;
        return;
    }
    if (!FMaster)
        return;
    // The pins can be left over from an earlier hover, since a mouse move resets only WireHit. The
    // visible kind 4 hint shows that a wire is meant now.
    if (WirePinA && WirePinB && FMaster->HintBox->Visible && FMaster->HintBox->HintKind == 4) {
        RemoveWireUnderMouse();
        return;
    }
    const QPoint at = cursorPos();
    TtrigBaseObj *object = ObjectAt(at.x(), at.y());
    if (!object || !object->Visible || object->Kind == trigkind::Column || object->IsPin())
        return;
    // Style 1 edits in place until the object reports a change, 2 uses the panel below the
    // schematic, 3 a dialog. Styles 2 and 3 fall back to the object's own DblClick when no editor
    // could be opened.
    switch (object->EditStyle) {
    case 1:
        object->OnReportChange = [this](TtrigBaseObj *O) { EndActivationEdit(O); };
        HighlightObject(object, false);
        // The test is needed because selecting the selected object would deselect it.
        if (SelectedObject != object)
            SelectObject(object);
        BeginObjectEdit(object);
        break;
    case 2:
        if (!OpenLocalEditor(object))
            object->DblClick(object, at.x(), at.y());
        break;
    case 3:
        if (!OpenEditor(object))
            object->DblClick(object, at.x(), at.y());
        break;
    default:
        object->DblClick(object, at.x(), at.y());
        break;
    }
}

void Ttrigobj::BeginObjectEdit(TtrigBaseObj *Object)
{
    EditedObject = Object;
    if (Host)
        Host->SetTriggerEditing(true);
    Object->Activate();
}

void Ttrigobj::EndActivationEdit(TtrigBaseObj *Object)
{
    if (Object)
        Object->OnReportChange = nullptr;
    EditedObject = nullptr;
    if (Host)
        Host->SetTriggerEditing(false);
    // Rebuilds the formula before the host repaints it below.
    Notify(Object, true, trigstate::Modify, true);
    if (Host)
        Host->RepaintFormula();
}

bool Ttrigobj::OpenLocalEditor(TtrigBaseObj *Object)
{
    if (EditedObject) {
        // A second request for the object being edited closes its editor and counts as handled, so
        // no DblClick follows.
        if (EditedObject == Object) {
            if (SelectedObject != Object)
                SelectObject(Object);
            Object->EndLocalEdit(false);
            return true;
        }
        EditedObject->EndLocalEdit(false);
    }
    if (!Object->OnOpenLocalEditor)
        return false;
    if (SelectedObject != Object)
        SelectObject(Object);
    // These units are set by a menu at their top left corner; no editor opens and EditedObject
    // stays as it is.
    if (Object->Kind == trigkind::MatchUnit && Object->SubKind == 12) {
        if (Host)
            Host->PopupMatchMenu(Object, MapToScreen(Object->Bounds.Left, Object->Bounds.Top));
        return true;
    }
    // The callbacks are set and the panel is shown before the editor opens, so a height it reports
    // while opening already reaches LocalEditorResized.
    EditedObject = Object;
    Object->OnEditorClosed = [this](TtrigBaseObj *O, bool Apply) { LocalEditorClosed(O, Apply); };
    Object->OnEditorResized = [this](int H) { LocalEditorResized(H); };
    SetLocalEditorOpen(true);
    Object->OnOpenLocalEditor(FPanLocalEdit);
    return true;
}

bool Ttrigobj::OpenEditor(TtrigBaseObj *Object)
{
    if (EditedObject) {
        if (EditedObject == Object) {
            if (SelectedObject != Object)
                SelectObject(Object);
            Object->EndDialogEdit();
            return true;
        }
        EditedObject->EndDialogEdit();
        // DialogEditorClosed clears EditedObject, so a value here means that the earlier dialog
        // did not close; no second one is opened over it.
        if (EditedObject)
            return false;
    }
    // Tested before the check for a dialog, so units with the menu need no OnOpenDialogEditor.
    if (Object->Kind == trigkind::MatchUnit && Object->SubKind == 12) {
        if (SelectedObject != Object)
            SelectObject(Object);
        if (Host)
            Host->PopupMatchMenu(Object, MapToScreen(Object->Bounds.Left, Object->Bounds.Top));
        return true;
    }
    if (!Object->OnOpenDialogEditor)
        return false;
    if (SelectedObject != Object)
        SelectObject(Object);
    EditedObject = Object;
    Object->OnEditorClosed = [this](TtrigBaseObj *, bool) { DialogEditorClosed(); };
    SetDialogEditorOpen(true);
    Object->OnOpenDialogEditor(this);
    return true;
}

void Ttrigobj::SetLocalEditorOpen(bool Open)
{
    // The count is shared with the dialog editors, and the host leaves editing mode only when it
    // reaches 0. It cannot fall below 0, so an extra close does no harm to later opens.
    OpenEditors = std::max(0, OpenEditors + (Open ? 1 : -1));
    LocalEditorOpen = OpenEditors > 0;
    if (Host)
        Host->SetTriggerEditing(OpenEditors > 0);
    if (Open && OpenEditors == 1) {
        FPanLocalEdit->show();
    } else if (OpenEditors == 0) {
        FPanLocalEdit->hide();
        FPantriggerdraw->setGeometry(0, 0, width(), height());
    }
    layoutMaster();
}

void Ttrigobj::LocalEditorResized(int Height)
{
    // With a frame height of 500 and an editor height of 100 the schematic gets 380, and the panel
    // spans 390 to 492, which leaves a gap above and below it.
    const int h = std::max(0, height() - Height - 20);
    FPantriggerdraw->setGeometry(0, 0, width(), h);
    FPanLocalEdit->setGeometry(0, h + 10, width(), Height + 2);
    layoutMaster();
}

void Ttrigobj::LocalEditorClosed(TtrigBaseObj *Object, bool Apply)
{
    if (Object && Object->Kind == trigkind::MatchUnit && Host) {
        Host->RebuildMatchUnits();
        // Setting the current mode again makes the host apply it to the rebuilt match units.
        Host->SetFormulaMode(Host->FormulaMode());
    }
    if (EditedObject) {
        EditedObject->OnEditorClosed = nullptr;
        EditedObject->OnEditorResized = nullptr;
    }
    EditedObject = nullptr;
    SetLocalEditorOpen(false);
    FPaintBox->repaint();
    // The columns are refitted only for applied changes, while the formula is rebuilt after a
    // cancel as well.
    if (Apply && FMaster)
        FMaster->FitColumns();
    Notify(nullptr, true, trigstate::Modify, true);
}

void Ttrigobj::SetDialogEditorOpen(bool Open)
{
    OpenEditors = std::max(0, OpenEditors + (Open ? 1 : -1));
    DialogEditorOpen = Open && OpenEditors > 0;
    if (Host)
        Host->SetTriggerEditing(OpenEditors > 0);
}

void Ttrigobj::DialogEditorClosed()
{
    // Kept because EditedObject is cleared before Notify runs; without an edited object no change
    // is reported.
    TtrigBaseObj *edited = EditedObject;
    if (EditedObject) {
        EditedObject->OnEditorClosed = nullptr;
        EditedObject->OnEditorResized = nullptr;
    }
    EditedObject = nullptr;
    // The editor changed its object: the formula is rebuilt before the host shows it again at
    // the close, and a hint on show describes the object as it is now.
    if (edited)
        Notify(nullptr, true, trigstate::Modify, true);
    SetDialogEditorOpen(false);
    if (FMaster && FMaster->HintBox->Visible && SelectedObject && SelectedObject->HintOnHover)
        ShowObjectHint(HintKind, SelectedObject, SelectedObject->HintCaption);
}

void Ttrigobj::PaintBox1MouseLeave()
{
    HighlightObject(nullptr, false);
    // Otherwise the wheel would go on scrolling a column the pointer has left.
    if (FMaster)
        FMaster->HotColumn = nullptr;
}

bool Ttrigobj::PaintBox1MouseWheel(Qt::KeyboardModifiers Shift, int Delta)
{
    auto *column = FMaster ? dynamic_cast<TtrigColumn *>(FMaster->HotColumn) : nullptr;
    // Returning false lets the event pass to the parent; a purely horizontal wheel has Delta 0 and
    // ends here too.
    if (!column || !column->ShowHeader || !column->Scrollable || Delta == 0)
        return false;
    const bool page = Shift.testFlag(Qt::ShiftModifier);
    // Codes 1 and 3 are the step and the page for a negative delta, 0 and 2 those for a positive
    // one; Shift selects the page.
    if (Delta < 0)
        column->ScrollStep(page ? 3 : 1);
    else
        column->ScrollStep(page ? 2 : 0);
    return true;
}

// Reached from moves over the frame outside the paint box, where both highlight and selection are
// dropped.
void Ttrigobj::PantriggerdrawMouseMove()
{
    HighlightObject(nullptr, false);
    SelectObject(nullptr);
}

QRect Ttrigobj::VisibleArea() const
{
    // The box's position is the negated scroll offset: scrolled right by 120 it sits at x = -120,
    // and the visible part starts at 120.
    return QRect(-FPaintBox->pos(), FPantriggerdraw->viewport()->size()) & FPaintBox->rect();
}

void Ttrigobj::layoutMaster()
{
    // Resizing the box below can lead back here, so nested calls are ignored.
    if (FLayingOut)
        return;
    FLayingOut = true;
    // The paint box fills the viewport and is never narrower than the master's columns; the
    // columns scroll their own contents vertically.
    const auto fit = [this] {
        // This size ignores whether a scroll bar is showing, so the result does not flip as the
        // bar comes and goes. A view of 800 x 600 with columns 1000 wide and a bar 16 high gives a
        // box of 1000 x 584.
        const QSize view = FPantriggerdraw->maximumViewportSize();
        const int need = FMaster ? FMaster->ColumnsWidth() : 0;
        int h = view.height();
        if (need > view.width())
            h -= FPantriggerdraw->horizontalScrollBar()->sizeHint().height();
        FPaintBox->resize(std::max(view.width(), need), std::max(h, 1));
    };
    fit();
    if (FMaster) {
        // The master lays out its columns from these values, so they are updated before Layout.
        FMaster->Width = FPaintBox->width();
        FMaster->Height = FPaintBox->height();
        FMaster->Layout();
    }
    FPaintBox->update();
    FLayingOut = false;
}

void Ttrigobj::resizeEvent(QResizeEvent *)
{
    if (OpenEditors == 0)
        FPantriggerdraw->setGeometry(0, 0, width(), height());
    layoutMaster();
}

void Ttrigobj::wheelEvent(QWheelEvent *Event)
{
    if (PaintBox1MouseWheel(Event->modifiers(), Event->angleDelta().y()))
        Event->accept();
    else
        QWidget::wheelEvent(Event);
}

void Ttrigobj::mouseMoveEvent(QMouseEvent *Event)
{
    PantriggerdrawMouseMove();
    QWidget::mouseMoveEvent(Event);
}

// Paints from back to front: background, wires of pass 2, the objects, wires of pass 1, column
// headers, then the hint. Later steps cover earlier ones, so headers hide contents scrolled
// beneath them and the hint stays on top.
void Ttrigobj::paintSchematic(QPainter &Painter)
{
    const QRect all = FPaintBox->rect();
    TCanvas canvas(&Painter);
    canvas.Brush.Color = GetThemeColor(3);
    canvas.Pen.Color = GetThemeColor(4);
    canvas.Rectangle(all);
    if (!FMaster)
        return;
    setCanvas(*FMaster, &canvas);
    FMaster->HintBox->Canvas = &canvas;
    Painter.save();
    Painter.setClipRect(all);
    FMaster->PaintWires(SelectedObject, 2);
    FMaster->PaintTree();
    FMaster->PaintWires(SelectedObject, 1);
    FMaster->PaintColumnHeaders();
    // The hint is painted only while an object is highlighted.
    if (HighlightedObject && FMaster->HintBox->Visible)
        FMaster->PaintHint();
    Painter.restore();
    // Drawn after the clip is lifted: a line along the bottom and right edges, over the finished
    // picture.
    canvas.Pen.Color = GetThemeColor(10);
    canvas.MoveTo(all.left() + 1, all.bottom());
    canvas.LineTo(all.right(), all.bottom());
    canvas.LineTo(all.right(), all.top());
    // The canvas is local, so the tree and the hint box must not keep its address.
    setCanvas(*FMaster, nullptr);
    FMaster->HintBox->Canvas = nullptr;
}

} // namespace kel
