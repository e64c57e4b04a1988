// The waveform view's toolbar buttons, keys and the marker and zoom commands they share.
#include "waveview/kmwavegridwin.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/shellglobals.h"
#include "signals/marker.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "windows/gridutil.h"
#include "windows/parrot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

namespace kel {

namespace {

// Turns toolbar clicks and keystrokes into view commands, either numbered ones passed to DoCommand
// or direct calls on the time axis and the marker list. One table describes the buttons, and the
// same tag leads to a button's table entry and to its widget. Repeating buttons start their
// command on press and settle it on release, while the others act on release or on click. Each
// keystroke that reaches OnKeyDown is offered first as a key code and then as text, and both
// handlers share the marker, centring and zoom methods. Most data-dependent keys are ignored until
// CaptureDataValid is set.
enum : int32_t
{
    TagSearch = 4,
    TagViewJump = 5,
    TagZoomMax = 6,
    TagZoomStep = 7,
    TagStartEnd = 8,
    TagScrollScreen = 9,
    TagScrollDiv = 10,
    TagInstant = 11,
};

// One toolbar button. The commands in left and right are for the left and right mouse button; 0 in
// left marks a button without repeat, which is handled by its tag instead.
struct TToolDef
{
    int32_t tag;
    const char *name;
    const char *hint;
    const char *glyph;
    int32_t left; // commands of the repeating buttons
    int32_t right;
};

// The order must follow the tags without gaps, because ToolButton() finds a widget by its distance
// from TagSearch.
constexpr TToolDef ToolDefs[] = {
    {TagSearch, "bsearch", "Search Left/Right (Left/Right Click)", "S", 1, 2},
    {TagViewJump, "Bviewjump", "Previous/Next View (Left/Right Click)", "\u21C6", 13, 14},
    {TagZoomMax, "Bzoommax", "Zoom Max. In/Out (Left/Right Click)", "\u2195", 0, 0},
    {TagZoomStep, "bzoomstep", "Zoom In/Out (Left/Right Click)", "\u00B1", 23, 24},
    {TagStartEnd, "bstartend", "Start/End of Data (Left/Right Click)", "\u21E4", 0, 0},
    {TagScrollScreen, "bscroll1screen", "Scroll 1 Screen (Left/Right Click)", "\u00AB", 21, 22},
    {TagScrollDiv, "bscroll1div", "Scroll 1 Div. (Left/Right Click)", "\u2039", 17, 18},
    {TagInstant, "Binstantmm", "Hide Instant Measurements", "\u2194", 0, 0},
};

const TToolDef *toolDef(int32_t Tag)
{
    for (const TToolDef &d : ToolDefs)
        if (d.tag == Tag)
            return &d;
    return nullptr;
}

bool repeats(const TToolDef &D)
{
    return D.left != 0;
}

// A speed button that reports presses and releases of every mouse button.
class TWaveToolButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    std::function<void(Qt::MouseButton)> OnDown;
    std::function<void(Qt::MouseButton)> OnUp;

protected:
    // With OnDown set the base class never sees the press, so QToolButton neither draws the button
    // down nor emits clicked; ToolButtonDown has to set the down state itself. Without a handler
    // the button behaves as a normal one.
    void mousePressEvent(QMouseEvent *Event) override
    {
        if (!OnDown)
            return QToolButton::mousePressEvent(Event);
        Event->accept();
        OnDown(Event->button());
    }
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        if (!OnUp)
            return QToolButton::mouseReleaseEvent(Event);
        Event->accept();
        OnUp(Event->button());
    }
};

// The digit of a number key, also when Shift turned it into its US-layout symbol.
int32_t digitOf(int Key)
{
    if (Key >= Qt::Key_1 && Key <= Qt::Key_6)
        return Key - Qt::Key_0;
    switch (Key) {
    case Qt::Key_Exclam:
        return 1;
    case Qt::Key_At:
        return 2;
    case Qt::Key_NumberSign:
        return 3;
    case Qt::Key_Dollar:
        return 4;
    case Qt::Key_Percent:
        return 5;
    case Qt::Key_AsciiCircum:
        return 6;
    default:
        return 0;
    }
}

} // namespace

void Twavegridwin::buildToolbar()
{
    for (const TToolDef &d : ToolDefs) {
        auto *b = new TWaveToolButton(this);
        b->setObjectName(QString::fromLatin1(d.name));
        b->setText(QString::fromUtf8(d.glyph));
        b->setToolTip(QString::fromLatin1(d.hint));
        b->setFixedSize(22, 22);
        // Clicking a button must not take the keyboard focus away from the waveform.
        b->setFocusPolicy(Qt::NoFocus);
        // The instant button gets no OnDown or OnUp, so the normal QToolButton handling toggles
        // its check state before clicked is emitted.
        if (d.tag == TagInstant) {
            b->setCheckable(true);
            b->setChecked(true);
            connect(b, &QToolButton::clicked, this, [this] { BinstantmmClick(); });
        } else {
            const int32_t tag = d.tag;
            b->OnDown = [this, tag](Qt::MouseButton Button) { ToolButtonDown(tag, Button); };
            b->OnUp = [this, tag](Qt::MouseButton Button) { ToolButtonUp(tag, Button); };
        }
        FToolButtons.push_back(b);
        AddToolControl(b, d.tag);
    }
    installScrollSteps();
    CRTbox->OnNavigateKeyDown = [this](QWidget *, int &Key, Qt::KeyboardModifiers Shift) {
        CRTboxNavigateKeyDown(Key, Shift);
    };
    CRTbox->OnKeyDown = [this](QKeyEvent *Event) {
        if (PollStepActive)
            return;
        const bool down = CRTboxKeyDown(Event->key(), Event->modifiers());
        // Both handlers run even when the first one took the key: Escape with a help note open
        // relies on the key press step to close it.
        const bool press = CRTboxKeyPress(Event->text());
        Event->setAccepted(down || press);
    };
}

void Twavegridwin::installScrollSteps()
{
    // Line steps move half a default row, page steps one default row; the grid scrolls by
    // pixels, so the bar's own steps are not used.
    disconnect(VScrollBar, &QScrollBar::actionTriggered, this, nullptr);
    // Qt emits actionTriggered after moving the slider position but before changing the value. So
    // value() is still the old position here, and setting the slider position below replaces Qt's
    // own step. With a row height of 25, a line step is 12 pixels and a page step 25.
    connect(VScrollBar, &QScrollBar::actionTriggered, this, [this](int Action) {
        int32_t pos = VScrollBar->value();
        const int32_t row = FModel.DefaultRowHeight;
        TScrollCode code = scTrack;
        switch (Action) {
        case QAbstractSlider::SliderSingleStepSub:
            pos -= row / 2;
            code = scLineUp;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            pos += row / 2;
            code = scLineDown;
            break;
        case QAbstractSlider::SliderPageStepSub:
            pos -= row;
            code = scPageUp;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pos += row;
            code = scPageDown;
            break;
        default:
            // Drags and jumps to either end keep the position Qt has already worked out.
            pos = VScrollBar->sliderPosition();
            break;
        }
        VScrollBarScroll(code, pos);
        VScrollBar->setSliderPosition(pos);
    });
}

QToolButton *Twavegridwin::ToolButton(int32_t Tag) const
{
    // TagSearch (4) gives index 0 and TagInstant (11) gives index 7. Tags outside the created
    // buttons give null.
    const int32_t i = Tag - TagSearch;
    return i >= 0 && i < int32_t(FToolButtons.size()) ? FToolButtons[size_t(i)] : nullptr;
}

// Time of the last sample data when End is true, otherwise of the first; 0 when there is no store
// or buffer.
int64_t Twavegridwin::dataTime(bool End) const
{
    const TLADataBuff *b = FModel.Store ? FModel.Store->Buffer() : nullptr;
    if (!b)
        return 0;
    return End ? b->LastTime : b->FirstTime;
}

void Twavegridwin::ToolButtonDown(int32_t Tag, Qt::MouseButton Button)
{
    const TToolDef *d = toolDef(Tag);
    QToolButton *b = ToolButton(Tag);
    if (!d || !b || (Button != Qt::LeftButton && Button != Qt::RightButton))
        return;
    // The right button is a command here, so the context menu that would follow this press is
    // suppressed.
    if (Button == Qt::RightButton)
        SkipNextContextMenu = true;
    b->setDown(Tag != TagSearch || (SearchReady && OnRunSearch));
    if (!repeats(*d) || !Parrot)
        return;
    if (Tag == TagSearch && !(SearchReady && SearchReady()))
        return;
    // The repeat runs until ToolButtonUp stops it; the mouse button picks the direction.
    Parrot->StartRepeat(
        Button == Qt::LeftButton ? d->left : d->right, false,
        [this](int32_t Code) { DoCommand(Code); }, this);
}

void Twavegridwin::ToolButtonUp(int32_t Tag, Qt::MouseButton Button)
{
    const TToolDef *d = toolDef(Tag);
    QToolButton *b = ToolButton(Tag);
    if (!d || !b || (Button != Qt::LeftButton && Button != Qt::RightButton))
        return;
    const bool left = Button == Qt::LeftButton;
    b->setDown(false);
    if (repeats(*d)) {
        // Read before StopRepeat, while the state still belongs to this press. If the repeat has
        // already fired, the release adds nothing; a short click, or one without Parrot, runs the
        // command once here.
        const bool fired = Parrot && Parrot->Active() && Parrot->Fired();
        if (Parrot)
            Parrot->StopRepeat();
        if (!fired)
            DoCommand(left ? d->left : d->right);
    } else if (Tag == TagZoomMax) {
        if (left)
            FModel.Axis.ZoomMaxIn();
        else
            ZoomToData();
    } else if (Tag == TagStartEnd) {
        // Left goes to the first time, right to the last.
        CenterOnTime(dataTime(!left));
    }
}

void Twavegridwin::BinstantmmClick()
{
    QToolButton *b = ToolButton(TagInstant);
    // The click has already toggled the button, so its check state is the new setting.
    FModel.InstantMeasure = b && b->isChecked();
    UpdateInstantButtonHint();
    repaint();
    if (FModel.OnViewChanged)
        FModel.OnViewChanged();
}

void Twavegridwin::UpdateInstantButtonHint()
{
    QToolButton *b = ToolButton(TagInstant);
    if (!b)
        return;
    // setChecked does not emit clicked, so this cannot lead back into BinstantmmClick.
    b->setChecked(FModel.InstantMeasure);
    b->setToolTip(FModel.InstantMeasure ? QStringLiteral("Hide Instant Measurements")
                                        : QStringLiteral("Show Instant Measurements"));
}

void Twavegridwin::CenterOnTime(int64_t Time)
{
    if (CaptureDataValid)
        Setcentertime(Time);
}

// Centres on the half of the marker that is active: otime when shadowactive is set, otherwise
// time. The half is read before activation and passed on, so going to a marker does not switch
// halves.
void Twavegridwin::GotoMarker(int32_t Index)
{
    TMarker *m = markerlist ? markerlist->GetMarker(Index) : nullptr;
    if (!m || Index < 0)
        return;
    const bool complement = m->shadowactive;
    markerlist->ActivateMarker(Index, LinkGroup(), complement);
    CenterOnTime(complement ? m->otime : m->time);
}

void Twavegridwin::ZoomToData()
{
    FModel.Axis.ZoomToRange(dataTime(true), dataTime(false));
}

// Zooms to the span between the active marker's two times. Marker 0 is excluded. OtherHalf also
// switches which half is active, but the zoom range stays the same.
void Twavegridwin::ZoomToActivePair(bool OtherHalf)
{
    const int32_t index = FModel.ActiveMarkerIndex;
    TMarker *m = markerlist && index > 0 ? markerlist->GetMarker(index) : nullptr;
    if (!m)
        return;
    if (OtherHalf)
        markerlist->ActivateMarker(index, LinkGroup(), !m->shadowactive);
    FModel.Axis.ZoomToRange(m->otime, m->time);
}

// Shift moves the marker to the centre time, Ctrl switches to its other half, and Alt zooms to its
// pair. Shift is tested first, then Ctrl, so only one of them applies when several are held.
void Twavegridwin::MarkerKey(int32_t Index, Qt::KeyboardModifiers Shift)
{
    TMarker *m = markerlist ? markerlist->GetMarker(Index) : nullptr;
    if (!m)
        return;
    if (Shift & Qt::ShiftModifier) {
        markerlist->SetMarkerTime(Index, true, FModel.Axis.CenterTime);
    } else if (Shift & Qt::ControlModifier) {
        markerlist->ActivateMarker(Index, LinkGroup(), !(m->shadow && m->shadowactive));
    } else if (Shift & Qt::AltModifier) {
        markerlist->ActivateMarker(Index, LinkGroup(), m->shadowactive);
        FModel.Axis.ZoomToRange(m->otime, m->time);
        // Returns early because GotoMarker would centre the view on one half and undo the zoom to
        // both.
        return;
    }
    GotoMarker(Index);
}

void Twavegridwin::CRTboxNavigateKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    static constexpr TKeyCommand Keys[] = {{Qt::Key_End, 10},     {Qt::Key_Home, 9},
                                           {Qt::Key_Left, 3, 19}, {Qt::Key_Right, 4, 20},
                                           {Qt::Key_Up, 5},       {Qt::Key_Down, 6}};
    const int32_t command = KeyCommandOf(Keys, Key, Shift);
    if (command < 0)
        return;
    // Clearing the key tells the caller that it has been used; unmatched keys are left as they
    // were.
    Key = 0;
    DoCommand(command);
}

bool Twavegridwin::CRTboxKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    // Escape comes before the data check, so it can end a measurement or close a note with no
    // valid capture. An ongoing measurement goes first, then the help note, then a finished quick
    // measurement.
    if (Key == Qt::Key_Escape) {
        if (QuickNote || Mouse.Measuring) {
            EndQuickMeasure(true);
            return true;
        }
        if (HelpNote)
            return true; // the key press that follows closes it
        if (!FModel.Quick.Shown)
            return false;
        FModel.Quick.Shown = Mouse.QuickShown = false;
        repaint();
        return true;
    }
    if (!CaptureDataValid)
        return false;
    const bool shift = Shift & Qt::ShiftModifier;
    if (const int32_t n = digitOf(Key)) {
        MarkerKey(n, Shift);
        return true;
    }
    TWaveTimeAxis &axis = FModel.Axis;
    switch (Key) {
    case Qt::Key_Space:
        CyclePlotSeries();
        return true;
    case Qt::Key_I:
        // With Shift the window spans one sample period on each side of the centre: centre 1000
        // and period 10 give 990 to 1010.
        if (shift)
            axis.ZoomToRange(axis.CenterTime - SamplePeriod, axis.CenterTime + SamplePeriod);
        else
            DoCommand(23);
        return true;
    case Qt::Key_O:
        if (shift)
            ZoomToData();
        else
            DoCommand(24);
        return true;
    case Qt::Key_T:
        GotoMarker(0);
        return false;
    case Qt::Key_Z:
        ZoomToActivePair(shift);
        return true;
    default:
        return false;
    }
}

void Twavegridwin::CyclePlotSeries()
{
    // HotRow is one higher than the row's index in the signal list.
    const int32_t row = HotRow - 1;
    TSignal *s = SignalList() ? SignalList()->GetSignal(row) : nullptr;
    TGridSig *g = FModel.RowData(row);
    if (!s || !g || !s->ShowAsPlot)
        return;
    const int32_t count = int32_t(s->PlotSeries.size());
    // Looks for the next enabled series, wrapping round and skipping the current one. With 4
    // series and Plotndx 2 it tries 3, 0 and 1. With no other enabled series, or an empty list,
    // nothing changes.
    for (int32_t step = 1; step < count; ++step) {
        const int32_t next = (g->Plotndx + step) % count;
        if (s->PlotSeries[size_t(next)].enabled) {
            g->Plotndx = next;
            // The cached row bitmap still shows the previous series.
            g->redraw = true;
            repaint();
            return;
        }
    }
}

bool Twavegridwin::CRTboxKeyPress(const QString &Text)
{
    // Keys that produce no text, such as the arrows, end here.
    if (Text.size() != 1)
        return false;
    // While a finished quick measurement is shown, any single-character key hides it and is used
    // up by that, so a comma would not scroll as well.
    if (FModel.Quick.Shown && !Mouse.Measuring) {
        FModel.Quick.Shown = Mouse.QuickShown = false;
        repaint();
        return true;
    }
    if (HelpNote) {
        delete HelpNote.data();
        return true;
    }
    if (!CaptureDataValid)
        return false;
    switch (Text.at(0).unicode()) {
    case ',':
        DoCommand(17);
        return true;
    case '.':
        DoCommand(18);
        return true;
    case '<':
        DoCommand(19);
        return true;
    case '>':
        DoCommand(20);
        return true;
    case '[':
    case '{':
        // The brackets work with or without Shift on a US layout, since both characters of the key
        // are listed.
        CenterOnTime(dataTime(false));
        return true;
    case ']':
    case '}':
        CenterOnTime(dataTime(true));
        return true;
    default:
        return false;
    }
}

} // namespace kel
