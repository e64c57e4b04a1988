/*
 * Shows a driver's option groups as a painted list on the left and the editors of the selected
 * group in a scroll area on the right. BuildGroups turns the driver's groups into TGroupStats
 * objects, then SelectGroup creates the editor frames of one of them and frees those of the group
 * shown before, so code that walks frames reaches only the selected group. An edit travels from
 * the frame through OptionEdited to MarkChanged, which arms Apply and Cancel if the group waits
 * for them. Apply then writes the changed frames to the driver's records, and Cancel reverts them.
 * Groups keep raw pointers to the page and to the driver's group records, so both must outlive
 * them.
 */
#include "settings/options/cfgoptionsbase.h"

#include "acquisition/hwif.h"
#include "acquisition/hwif_options.h"
#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/themebutton.h"
#include "settings/options/hwchanop.h"
#include "settings/options/hwopobframe.h"
#include "settings/options/hwthresholdop.h"
#include "settings/options/hwvalueops.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace kel {

namespace {

QColor theme(int I)
{
    return ToQColor(ThemeColors[size_t(I)]);
}

// Auto fill is needed because a plain child widget does not paint its own Window colour by default
// and would let the parent show through.
void fill(QWidget *W, const QColor &C)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Window, C);
    W->setPalette(p);
    W->setAutoFillBackground(true);
    W->update();
}

// The group list: painted and handled by the page.
class TGroupBox : public QWidget
{
public:
    TGroupBox(Tcfgopframe1 *Page, QWidget *Parent) : QWidget(Parent), FPage(Page)
    {
        setObjectName(QStringLiteral("USBox1"));
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // not highlight a group.
        setMouseTracking(true);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(12);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FPage->PaintGroups(p);
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        FPage->GroupMouseDown(E->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *E) override { FPage->GroupMouseMove(E->position().toPoint()); }
    // The point (-1, -1) lies outside all item rectangles, which start at x = 12 and y = 12, so
    // GroupAt finds nothing and the hover highlight goes away.
    void leaveEvent(QEvent *) override { FPage->GroupMouseMove(QPoint(-1, -1)); }

private:
    Tcfgopframe1 *FPage;
};

} // namespace

// Groups.

TGroupStats::TGroupStats(Tcfgopframe1 *Page, QWidget *ScrollBox, THWGroupRecClass *Group,
                         QString Caption)
    : Number(Group->Position), Group(Group), Page(Page), ScrollBox(ScrollBox),
      Caption(std::move(Caption))
{}

TGroupStats::~TGroupStats() = default;

// Picks the editor class from the record's kind and appends the frame to Frames, which owns it.
// The returned pointer is only borrowed and is valid until FreeFrames. A kind without an editor
// adds nothing and gives nullptr.
THWOpObBase1 *TGroupStats::CreateFrame(THWOptionRecClass *Record)
{
    TKMHW *driver = Page->Driver();
    std::unique_ptr<THWOpObBase1> frame;
    switch (Record->Kind) {
    case HWO_RANGE:
        frame = std::make_unique<THWOpRange>(ScrollBox, Record, driver);
        break;
    case HWO_RANGEHINT:
        frame = std::make_unique<THWOpRangeHint>(ScrollBox, Record, driver);
        break;
    case HWO_RANGECHECK:
        frame = std::make_unique<THWOpRangeCHK>(ScrollBox, Record, driver);
        break;
    case HWO_TIMELIMIT:
        frame = std::make_unique<THWOpBuffTO>(ScrollBox, Record, driver);
        break;
    case HWO_PLAIN:
    case HWO_PLAIN2:
        frame = std::make_unique<THWOpObBase1>(ScrollBox, Record, driver);
        break;
    case HWO_CHANNELS:
        frame = std::make_unique<THWOpChannels>(ScrollBox, Record, driver);
        break;
    case HWO_THRESHOLD:
        frame = std::make_unique<THWOpThreshold>(ScrollBox, Record, driver);
        break;
    case HWO_RADIO:
        frame = std::make_unique<THWOpRadial>(ScrollBox, Record, driver);
        break;
    case HWO_CHECKSLIDER:
        frame = std::make_unique<THWOpChkSlider>(ScrollBox, Record, driver);
        break;
    case HWO_MEMBUFFER:
        frame = std::make_unique<THWOpMemBuff>(ScrollBox, Record, driver);
        break;
    default:
        return nullptr;
    }
    frame->AfterConstruction();
    // Connected only after AfterConstruction, so a change signalled through this callback during
    // set-up cannot arrive as a user's edit. Capturing this is sound because the group owns the
    // frame.
    frame->Edit.OnChanged = [this](THWOptionRecClass *Copy) { OptionEdited(Copy); };
    frame->Edit.GroupNumber = Number;
    Frames.push_back(std::move(frame));
    return Frames.back().get();
}

// Appends to Frames without emptying it, so FreeFrames must have run before a second build;
// SelectGroup sees to that.
void TGroupStats::BuildFrames()
{
    AppliesOnApply = false;
    BeforeBuild();
    for (const auto &rec : Group->Options) {
        if (rec->Enabled)
            CreateFrame(rec.get());
        // One such option makes the whole group wait for Apply. The test stands outside the
        // Enabled check, so an option that gets no frame counts too.
        if (rec->OnApply)
            AppliesOnApply = true;
    }
    if (TKMHW *driver = Page->Driver())
        driver->LastGroupId = Number;
    LayoutFrames();
    for (const auto &f : Frames)
        f->ApplyTheme();
}

void TGroupStats::FreeFrames()
{
    Frames.clear();
}

// Stacks the frames with 8 pixels between them. Two visible frames 30 and 50 high go to y = 8 and
// y = 46, and the content becomes 104 high. A hidden frame is moved as well but takes no room,
// because y does not advance.
void TGroupStats::LayoutFrames()
{
    int y = 8;
    int width = 0;
    for (const auto &f : Frames) {
        f->move(8, y);
        // The record is asked again although BuildFrames skipped disabled ones, so an option
        // disabled since then disappears at the next layout.
        const bool shown = f->RecordEnabled();
        f->setVisible(shown);
        if (shown) {
            y += f->height() + 8;
            width = std::max(width, f->width() + 16);
        }
    }
    ScrollBox->resize(std::max(width, 764), y);
}

void TGroupStats::OptionEdited(THWOptionRecClass *)
{
    Page->MarkChanged(Caption);
}

// Writes only the frames that report a change and returns whether there were any. ConfigDirty is
// left alone when nothing was written.
bool TGroupStats::ApplyFrames()
{
    bool applied = false;
    for (const auto &f : Frames) {
        if (!f->Changed())
            continue;
        // A memory buffer is recognised by the type of its driver record, and its write is
        // bracketed by the two optional callbacks. Other options are written without them.
        const bool buffer = dynamic_cast<ThwoMemBuffRec *>(f->DriverRecord()) != nullptr;
        if (buffer && BeforeBufferApply)
            BeforeBufferApply(this);
        f->ApplyEdit();
        if (buffer && AfterBufferApply)
            AfterBufferApply(this);
        applied = true;
    }
    if (applied && Page->Driver())
        Page->Driver()->ConfigDirty = 1;
    return applied;
}

void TGroupStats::RevertFrames()
{
    for (const auto &f : Frames)
        f->Revert();
}

// Reverts the buffer frames whether or not they were edited, then runs the after callback for
// each. The before callback is not called, since ApplyEdit is not involved.
void TGroupBUFF::ReloadBuffers()
{
    for (const auto &f : Frames) {
        if (!dynamic_cast<ThwoMemBuffRec *>(f->DriverRecord()))
            continue;
        f->Revert();
        if (AfterBufferApply)
            AfterBufferApply(this);
    }
}

void TGroupTHRESHOLD::UpdateLevels()
{
    for (const auto &f : Frames)
        if (auto *t = dynamic_cast<THWOpThreshold *>(f.get()))
            t->UpdateLevels();
}

void TGroupTHRESHOLD::UpdateShading()
{
    for (const auto &f : Frames)
        if (auto *t = dynamic_cast<THWOpThreshold *>(f.get()))
            t->UpdateShading();
}

// A radio choice bypasses MarkChanged and therefore does not arm Apply: it is either confirmed in
// a dialog at once or reverted. Other edits take the base path.
void TGroupMODE::OptionEdited(THWOptionRecClass *Copy)
{
    auto *choice = dynamic_cast<ThwoRadialRec *>(Copy);
    if (!choice || Copy->Kind != HWO_RADIO) {
        TGroupStats::OptionEdited(Copy);
        return;
    }
    // With no dialog service the change cannot be confirmed, so it counts as refused.
    if (!Page->Animan()) {
        RevertFrames();
        return;
    }
    bool checked = false;
    const QString cr = QStringLiteral("\r");
    const int answer = Page->Animan()->Query(
        Page, QStringLiteral("Hardware Mode Change Requested"),
        QStringLiteral("Changing modes may require changing one or more signal definitions.") + cr +
            QStringLiteral("Do you want to Continue?") + cr + cr +
            QStringLiteral(" - Select YES to change the Hardware Mode.") + cr +
            QStringLiteral(" - Select NO keep the current mode."),
        checked, QString());
    if (answer == mrYes) {
        // The delay is posted ahead of the mode change. Selected counts from 0 and the request
        // from 1, so the first radio button posts 1.
        PostRequest(REQ_DELAY, nullptr, {}, 10);
        PostRequest(REQ_CHANGEHWMODE, nullptr, {}, choice->Selected + 1);
    } else {
        // Any answer other than Yes ends here, so the editor does not keep showing a mode that was
        // not accepted.
        RevertFrames();
    }
}

// Page.

Tcfgopframe1::Tcfgopframe1(TAniman *Animan, QWidget *Parent) : QWidget(Parent), FAniman(Animan)
{
    setObjectName(QStringLiteral("cfgopframe1"));
    resize(960, 560);
    Pangroupitems = new QWidget(this);
    Pangroupitems->setObjectName(QStringLiteral("Pangroupitems"));
    USBox1 = new TGroupBox(this, Pangroupitems);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The content keeps the size LayoutFrames gives it, and the area scrolls when that is larger
    // than the view.
    ScrollBox1->setWidgetResizable(false);
    ScrollContent = new QWidget;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    ScrollContent->setFont(f);
    ScrollBox1->setWidget(ScrollContent);
    PanButtons = new QWidget(this);
    PanBhighlight = new QWidget(PanButtons);
    PanBhighlight->setObjectName(QStringLiteral("PanBhighlight"));
    // The buttons inside cover x = 1 to 153 of the 154 pixels and leave a one pixel rim, with a
    // small gap between them. That rim is where the red of setHighlight shows.
    PanBhighlight->setGeometry(8, 0, 154, 27);
    Bapply = new TthemeButton(PanBhighlight);
    Bapply->setObjectName(QStringLiteral("Bapply"));
    Bapply->SetButtonCaption(QStringLiteral("Apply"));
    Bapply->setGeometry(1, 1, 75, 25);
    Bapply->OnClick = [this] { ApplyChanges(); };
    BCancel = new TthemeButton(PanBhighlight);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    BCancel->SetButtonCaption(QStringLiteral("Cancel"));
    BCancel->setGeometry(78, 1, 75, 25);
    BCancel->OnClick = [this] { CancelChanges(); };
    Bapply->setEnabled(false);
    BCancel->setEnabled(false);
    Bapply->installEventFilter(this);
    BCancel->installEventFilter(this);
    setHighlight(false);
    // Called directly because the panels did not exist at the resize above. BuildGroups reads the
    // list's width and needs it set even before the page is first shown. The event argument is
    // unused, so nullptr will do.
    resizeEvent(nullptr);
    ApplyTheme();
}

Tcfgopframe1::~Tcfgopframe1()
{
    // The frames sit on ScrollContent, which the QWidget destructor deletes with the other
    // children. Their owning pointers must release them before that, or they would be deleted
    // twice.
    FGroups.clear();
}

// The list has a fixed width of 185 and the bottom 33 pixels are kept for the buttons. At a height
// of 560 the scroll area is 527 high and the buttons start at y = 530. The clamps stop a very
// small page from giving negative sizes.
void Tcfgopframe1::resizeEvent(QResizeEvent *)
{
    Pangroupitems->setGeometry(0, 0, 185, height());
    USBox1->setGeometry(0, 0, 185, height());
    ScrollBox1->setGeometry(185, 0, std::max(width() - 185, 0), std::max(height() - 33, 0));
    PanButtons->setGeometry(185, height() - 33 + 3, 172, 30);
}

bool Tcfgopframe1::eventFilter(QObject *Watched, QEvent *Event)
{
    // The mouse over an enabled button gives it the focus.
    if ((Watched == Bapply || Watched == BCancel) && Event->type() == QEvent::Enter) {
        auto *button = static_cast<QWidget *>(Watched);
        if (PanButtons->isVisible() && button->isEnabled() && !button->hasFocus())
            button->setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(Watched, Event);
}

void Tcfgopframe1::setHighlight(bool Red)
{
    fill(PanBhighlight, Red ? QColor(255, 0, 0) : theme(tciWindow));
}

void Tcfgopframe1::ClearGroups()
{
    FCurrent = -1;
    FHover = -1;
    FAppliesOnApply = false;
    FHaveDriverGroups = false;
    FGroups.clear();
    USBox1->update();
}

// Starts from an empty list and leaves it empty when there is no driver. No group is selected
// afterwards, so SelectGroup has to follow before any editor appears.
void Tcfgopframe1::BuildGroups()
{
    ClearGroups();
    if (!FDriver)
        return;
    FHaveDriverGroups = true;
    const int h = USBox1->fontMetrics().height();
    const int w = USBox1->width();
    int y = 12;
    for (const auto &g : FDriver->Groups) {
        std::unique_ptr<TGroupStats> s;
        switch (g->Kind) {
        case HWG_BUFFER:
            s = std::make_unique<TGroupBUFF>(this, ScrollContent, g.get(),
                                             QStringLiteral(" Buffer Settings "));
            s->HasBufferOptions = true;
            // The callbacks are copied here, so assigning new ones to the page affects buffer
            // groups only after the next BuildGroups.
            s->BeforeBufferApply = OnBeforeBufferApply;
            s->AfterBufferApply = OnAfterBufferApply;
            break;
        case HWG_THRESHOLDS:
            s = std::make_unique<TGroupTHRESHOLD>(this, ScrollContent, g.get(),
                                                  QStringLiteral(" Voltage Threshold "));
            s->ShowsLevels = true;
            s->ShadesChannels = true;
            break;
        case HWG_CHANNELS:
            s = std::make_unique<TGroupStats>(this, ScrollContent, g.get(),
                                              QStringLiteral(" Channel Options "));
            break;
        case HWG_GLITCH:
            s = std::make_unique<TGroupStats>(this, ScrollContent, g.get(),
                                              QStringLiteral(" Glitch Filter "));
            break;
        case HWG_SAMPLING:
            s = std::make_unique<TGroupMODE>(this, ScrollContent, g.get(),
                                             QStringLiteral(" Sampling Mode "));
            break;
        case HWG_GENERAL:
            s = std::make_unique<TGroupStats>(this, ScrollContent, g.get(),
                                              QStringLiteral(" General Options "));
            break;
        default:
            // Skips the advance of y too, so an unknown kind leaves no gap. Positions in FGroups
            // can thus differ from those in the driver's list; IndexOfGroup translates from a
            // group number.
            continue;
        }
        // With a font height of 15 the first item spans y = 12 to 39, its caption starts at y = 16
        // and the next item begins at y = 51.
        s->ItemRect = QRect(QPoint(12, y), QPoint(w - 12, y + h + 12));
        // Reaches 12 pixels beyond the list's right edge, so the right border is cut off and the
        // selected item seems to run into the options beside it.
        s->SelectedRect = QRect(QPoint(12, y), QPoint(w + 12, y + h + 12));
        s->CaptionPos = QPoint(24, y + (h + 12) / 2 - h / 2 - 2);
        FGroups.push_back(std::move(s));
        y += h + 24;
    }
    USBox1->update();
}

int Tcfgopframe1::IndexOfGroup(int32_t Number) const
{
    for (size_t i = 0; i < FGroups.size(); ++i)
        if (FGroups[i]->Number == Number)
            return int(i);
    return -1;
}

TGroupStats *Tcfgopframe1::Current() const
{
    if (FCurrent < 0 || FCurrent >= int(FGroups.size()))
        return nullptr;
    return FGroups[size_t(FCurrent)].get();
}

// A negative index means the first group, and one past the end clears the selection, which is also
// what happens with an empty list. Selecting the current group again rebuilds its frames.
void Tcfgopframe1::SelectGroup(int Index)
{
    if (Index < 0)
        Index = 0;
    if (TGroupStats *cur = Current()) {
        // Must come before FreeFrames, because saving or reverting works on the frames of the old
        // group. On Cancel the old selection stays as it was.
        if (ConfirmUnsavedChanges())
            return;
        cur->FreeFrames();
        FCurrent = -1;
    }
    if (Index >= int(FGroups.size())) {
        FAppliesOnApply = false;
        FCurrent = -1;
        USBox1->update();
        return;
    }
    TGroupStats *g = FGroups[size_t(Index)].get();
    g->BuildFrames();
    FAppliesOnApply = g->AppliesOnApply;
    FCurrent = Index;
    USBox1->update();
    if (g->ShadesChannels)
        g->UpdateShading();
    // Focus is moved only when the page is on screen, so a selection made in the background does
    // not disturb it.
    if (!g->Frames.empty() && isVisible())
        g->Frames.front()->FocusEditor();
}

int Tcfgopframe1::GroupAt(const QPoint &P) const
{
    for (size_t i = 0; i < FGroups.size(); ++i)
        if (FGroups[i]->ItemRect.contains(P))
            return int(i);
    return -1;
}

void Tcfgopframe1::GroupMouseDown(const QPoint &P)
{
    const int i = GroupAt(P);
    // A click on the group already shown is ignored, which keeps its editors from being rebuilt.
    if (i >= 0 && i != FCurrent)
        SelectGroup(i);
}

void Tcfgopframe1::GroupMouseMove(const QPoint &P)
{
    const int i = GroupAt(P);
    // Repaints only when the hovered item changes, not at each mouse move.
    if (i != FHover) {
        FHover = i;
        USBox1->update();
    }
}

void Tcfgopframe1::PaintGroups(QPainter &P)
{
    P.fillRect(USBox1->rect(), theme(tciFrame));
    QFont f = USBox1->font();
    for (size_t i = 0; i < FGroups.size(); ++i) {
        const TGroupStats &g = *FGroups[i];
        const bool current = int(i) == FCurrent;
        const bool hovered = int(i) == FHover;
        QRect r = current ? g.SelectedRect : g.ItemRect;
        if (current) {
            P.setPen(theme(tciTitleText));
            P.setBrush(theme(tciTitle));
        } else {
            P.setPen(theme(tciFont));
            P.setBrush(hovered ? theme(tciSignalBG) : theme(tciWindow));
        }
        f.setBold(current || hovered);
        P.setFont(f);
        P.drawRoundedRect(r, 2, 2);
        P.save();
        // The caption is kept within the normal item rectangle, even for the selected item with
        // its wider frame. drawText expects the baseline, hence the ascent added to the top
        // position.
        P.setClipRect(g.ItemRect);
        P.drawText(g.CaptionPos.x(), g.CaptionPos.y() + P.fontMetrics().ascent(), g.Caption);
        P.restore();
    }
}

// Groups that are not selected have no frames, so for them the call does nothing.
void Tcfgopframe1::RefreshLevels()
{
    for (const auto &g : FGroups)
        if (g->ShowsLevels)
            g->UpdateLevels();
}

void Tcfgopframe1::RefreshShading()
{
    for (const auto &g : FGroups)
        if (g->ShadesChannels)
            g->UpdateShading();
}

void Tcfgopframe1::ReloadBufferOptions()
{
    for (const auto &g : FGroups)
        if (g->HasBufferOptions)
            g->ReloadBuffers();
}

void Tcfgopframe1::ApplyTheme()
{
    fill(Pangroupitems, theme(tciFrame));
    // While changes are pending the red rim must survive a theme change, so it is reset only when
    // there are none.
    if (!FChangesPending)
        setHighlight(false);
    for (const auto &g : FGroups)
        for (const auto &f : g->Frames)
            f->ApplyTheme();
    USBox1->update();
}

// Does nothing for a group without options that wait for Apply. The caption is kept for the
// question asked by ConfirmUnsavedChanges.
void Tcfgopframe1::MarkChanged(const QString &Caption)
{
    if (!FAppliesOnApply)
        return;
    setHighlight(true);
    Bapply->setEnabled(true);
    BCancel->setEnabled(true);
    FChangesPending = true;
    FChangedCaption = Caption;
}

void Tcfgopframe1::ClearChanged()
{
    setHighlight(false);
    Bapply->setEnabled(false);
    BCancel->setEnabled(false);
    FChangesPending = false;
    FChangedCaption.clear();
}

// Returns true only when the user chose Cancel, and the caller must then stop. Yes saves and No
// reverts before returning false.
bool Tcfgopframe1::ConfirmUnsavedChanges()
{
    if (!FChangesPending)
        return false;
    if (!FAppliesOnApply) {
        ApplyChanges();
        return false;
    }
    // Without the dialog service nobody can be asked: the edits stay and nothing is refused.
    if (!FAniman)
        return false;
    const QString text = QStringLiteral("You have made changes to the   [") + FChangedCaption +
                         QStringLiteral("]   Configuration.\r\rSave Configuration Changes before "
                                        "continuing? ");
    const int answer = FAniman->TitledMessageDlg(text, QStringLiteral("Configuration Changed"),
                                                 mtConfirmation, mbYesNoCancel);
    switch (answer) {
    case mrCancel:
        return true;
    case mrYes:
        ApplyChanges();
        return false;
    case mrNo:
        CancelChanges();
        return false;
    default:
        return false;
    }
}

void Tcfgopframe1::ApplyChanges()
{
    // The pending state is cleared first, so an edit reported while the frames are being written
    // marks the page again and is not lost.
    ClearChanged();
    for (const auto &g : FGroups)
        g->ApplyFrames();
    // Runs even if no frame had changed, because the results of ApplyFrames are not looked at.
    if (OnApplied)
        OnApplied(this);
}

// Unlike ApplyChanges this does not call OnApplied.
void Tcfgopframe1::CancelChanges()
{
    ClearChanged();
    for (const auto &g : FGroups)
        g->RevertFrames();
}

} // namespace kel
