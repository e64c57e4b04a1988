/*
 * Shows and edits the acquisition options in two ways. Display, auto run and save choices are
 * stored as soon as they are clicked, while the capture history limits are edited in the working
 * copy FLimits and reach the history only through Apply, which posts ApplyHistoryLimits as a
 * request. RefreshAcquisitionPage reloads both kinds and so also serves as Cancel. FUpdating marks
 * changes made by the page itself, which the list click handlers ignore. The delete buttons post
 * requests and delete nothing themselves.
 */
#include "settings/options/acqoptions.h"

#include "acquisition/Captureman.h"
#include "acquisition/hwif_controller.h"
#include "core/beep.h"
#include "core/dialogtypes.h"
#include "core/quantitytexts.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/themewidgets.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace kel {

namespace {

constexpr int32_t MaxCountValue = 99999;
constexpr int32_t MaxDiskValue = 999;

// Builds a list whose boxes act as check boxes or radio buttons, depending on the click handler
// connected later. The height is the first row's hint times the item count, so Items must not be
// empty.
QListWidget *checkList(QWidget *Parent, const QStringList &Items, const char *Name)
{
    auto *list = new QListWidget(Parent);
    list->setObjectName(QString::fromLatin1(Name));
    for (const QString &t : Items) {
        auto *item = new QListWidgetItem(t, list);
        // Qt::ItemIsUserCheckable is left out, so Qt does not toggle the box on a click; the
        // handlers work out the new state and set it through setTick.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    list->setFixedHeight(list->sizeHintForRow(0) * int(Items.size()) + 6);
    return list;
}

bool ticked(QListWidget *List, int Row)
{
    return List->item(Row)->checkState() == Qt::Checked;
}

// Gives the bytes available on the folder's filesystem, or -1 when they can't be read. An empty
// Folder stands for the current directory.
int64_t fsFree(const QString &Folder)
{
    std::error_code ec;
    std::filesystem::path p = (Folder.isEmpty() ? QDir::currentPath() : Folder).toStdString();
    // The folder may not exist yet: its nearest existing parent is on the same filesystem.
    while (!p.empty() && !std::filesystem::exists(p, ec) && p != p.root_path())
        p = p.parent_path();
    // The error code has to be tested before the figure is used, since on failure space fills its
    // fields with the largest unsigned value.
    const auto info = std::filesystem::space(p, ec);
    return ec ? -1 : int64_t(info.available);
}

} // namespace

TAcqOptionsPage::TAcqOptionsPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TabACQ"));
    // Both steps are replaceable function members; their callers test them for being empty first.
    FreeSpace = fsFree;
    OnApplyLimits = [](TCapman &H, const THistoryLimits &L) {
        // The arguments don't follow the order of the struct: the free-space unit comes before the
        // size unit, and the minimum before the maximum. The neighbours look alike, so a swap
        // could go unnoticed by the compiler.
        H.ApplyLimits(L.Count, L.Size, L.FreeUnit, L.SizeUnit, L.MinFree, L.MaxSize, L.MaxCount,
                      L.Halt, L.Free);
    };
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    outer->addLayout(left, 1);
    outer->addLayout(right, 1);

    left->addWidget(new QLabel(QStringLiteral("Display Behavior after New Capture"), this));
    TriggerOpList =
        checkList(this,
                  {QStringLiteral("Do not change position"), QStringLiteral("Scroll to Trigger"),
                   QStringLiteral("Scroll to Marker")},
                  "TriggerOpList");
    left->addWidget(TriggerOpList);
    PanMarkeroption = new QWidget(this);
    auto *mk = new QHBoxLayout(PanMarkeroption);
    mk->addWidget(new QLabel(QStringLiteral(" Marker Selection:"), PanMarkeroption));
    MarkerOpList = checkList(PanMarkeroption, {"1", "2", "3", "4", "5", "6"}, "MarkerOpList");
    // Icon mode with a fixed grid turns the six markers into three columns and two rows; the fixed
    // size below has room for exactly that, as both scroll bars are off.
    MarkerOpList->setViewMode(QListView::IconMode);
    MarkerOpList->setFlow(QListView::LeftToRight);
    MarkerOpList->setWrapping(true);
    MarkerOpList->setGridSize(QSize(40, MarkerOpList->sizeHintForRow(0) + 2));
    MarkerOpList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MarkerOpList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MarkerOpList->setMovement(QListView::Static);
    MarkerOpList->setFixedSize(3 * 40 + 2 * MarkerOpList->frameWidth() + 4,
                               2 * (MarkerOpList->sizeHintForRow(0) + 2) +
                                   2 * MarkerOpList->frameWidth() + 4);
    mk->addWidget(MarkerOpList);
    left->addWidget(PanMarkeroption);

    left->addWidget(new QLabel(QStringLiteral("Auto Run"), this));
    AutoRunOpList =
        checkList(this, {QStringLiteral("Pause Auto Run between captures")}, "AutoRunOpList");
    left->addWidget(AutoRunOpList);
    auto *delay = new QHBoxLayout;
    RunDelayTrackBar = new QSlider(Qt::Horizontal, this);
    // The slider starts at 0, so this moves it to 1 and emits valueChanged. The handler is
    // connected further down, so the stored delay is not overwritten here.
    RunDelayTrackBar->setRange(1, 99);
    RunDelayTrackBar->setPageStep(1);
    RunDelayTrackBar->setCursor(Qt::PointingHandCursor);
    LabARseconds = new QLabel(this);
    delay->addWidget(RunDelayTrackBar, 1);
    delay->addWidget(LabARseconds);
    delay->addWidget(new QLabel(QStringLiteral("Seconds"), this));
    left->addLayout(delay);
    left->addStretch();

    right->addWidget(new QLabel(QStringLiteral("Capture History"), this));
    CapSaveOpList = checkList(this,
                              {QStringLiteral("Save capture to History (unless overriden)"),
                               QStringLiteral("Do not save capture to History (unless overidden)")},
                              "CapSaveOpList");
    right->addWidget(CapSaveOpList);
    CapOpList = checkList(
        this,
        {QStringLiteral("Limit by Number of Captures"), QStringLiteral("Limit by Size on Disk"),
         QStringLiteral("Limit by Disk Free Space"), QStringLiteral("Halt when limitation reached"),
         QStringLiteral("Overwrite when limitation reached")},
        "CapOpList");
    right->addWidget(CapOpList);
    auto *fields = new QGridLayout;
    // Adds one row: title, edit, optional unit combo, statistic title and its value. Edit and
    // StatLabel are references to the page's pointers and are set here; Units is null for the row
    // without a unit.
    const auto field = [&](int Row, const char *Title, QLineEdit *&Edit, QComboBox **Units,
                           const char *Stat, QLabel *&StatLabel) {
        fields->addWidget(new QLabel(QString::fromLatin1(Title), this), Row, 0);
        Edit = new QLineEdit(this);
        Edit->setMaximumWidth(70);
        // Lets eventFilter see the keys before the edit does.
        Edit->installEventFilter(this);
        fields->addWidget(Edit, Row, 1);
        if (Units) {
            *Units = new QComboBox(this);
            (*Units)->addItems({"Megabytes", "Gigabytes", "Terabytes"});
            fields->addWidget(*Units, Row, 2);
        }
        fields->addWidget(new QLabel(QString::fromLatin1(Stat), this), Row, 3);
        StatLabel = new QLabel(this);
        fields->addWidget(StatLabel, Row, 4);
    };
    field(0, " Maximum Number of Captures to keep:", Editmaxfiles, nullptr,
          " Current Count: ", labCCC);
    field(1, " Maximum Disk Size for Capture History:", EditMaxDisk, &CBmaxdiskunits,
          " Current Size: ", labCCS);
    field(2, " Minimum Disk Size to preserve:", EditMinfreedisk, &CBmindiskunits,
          " Free Space: ", labDFS);
    Editmaxfiles->setObjectName(QStringLiteral("Editmaxfiles"));
    EditMaxDisk->setObjectName(QStringLiteral("EditMaxDisk"));
    EditMinfreedisk->setObjectName(QStringLiteral("EditMinfreedisk"));
    // Three characters are enough for MaxDiskValue. The capture count has no such limit and relies
    // on numberEdited for its range.
    EditMaxDisk->setMaxLength(3);
    EditMinfreedisk->setMaxLength(3);
    right->addLayout(fields);
    PanApplyHighlight = new QWidget(this);
    // Needed for setHighlight, whose palette colour would otherwise not be painted.
    PanApplyHighlight->setAutoFillBackground(true);
    auto *apply = new QHBoxLayout(PanApplyHighlight);
    BupdateCapOp = new QPushButton(QStringLiteral("Apply"), PanApplyHighlight);
    BcancelCapOp = new QPushButton(QStringLiteral("Cancel"), PanApplyHighlight);
    apply->addStretch();
    apply->addWidget(BupdateCapOp);
    apply->addWidget(BcancelCapOp);
    right->addWidget(PanApplyHighlight);
    auto *history = new QGridLayout;
    BclearCapOp = new QPushButton(QStringLiteral("Delete Capture History"), this);
    BclearBMCAP = new QPushButton(QStringLiteral("Delete Bookmarked Captures"), this);
    BclearDisplayed = new QPushButton(QStringLiteral("Delete Displayed Capture"), this);
    BclearNonBMCAP =
        new QPushButton(QStringLiteral("Keep Bookmarked Captures, Delete the rest"), this);
    Bclearnotdisplay =
        new QPushButton(QStringLiteral("Keep Displayed Capture, Delete the rest"), this);
    history->addWidget(BclearCapOp, 0, 0);
    history->addWidget(BclearBMCAP, 1, 0);
    history->addWidget(BclearNonBMCAP, 1, 1);
    history->addWidget(BclearDisplayed, 2, 0);
    history->addWidget(Bclearnotdisplay, 2, 1);
    right->addLayout(history);
    right->addStretch();

    // Immediate settings.
    connect(AutoRunOpList, &QListWidget::itemClicked, this, [this](QListWidgetItem *I) {
        if (FUpdating)
            return;
        // The box still shows the state before the click, so the new state is its opposite.
        // AutoRunDelayOn is then read back from the box.
        setTick(AutoRunOpList, 0, I->checkState() != Qt::Checked);
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        AutoRunDelayOn = ticked(AutoRunOpList, 0);
        RunDelayTrackBar->setEnabled(AutoRunDelayOn);
    });
    // FUpdating is not tested here, so a value set by RefreshAcquisitionPage is stored as well: a
    // delay of 150 moves the slider to 99, and 99 is written back.
    connect(RunDelayTrackBar, &QSlider::valueChanged, this, [this](int V) {
        AutoRunDelay = V;
        LabARseconds->setText(QString::number(V));
    });
    connect(TriggerOpList, &QListWidget::itemClicked, this, [this](QListWidgetItem *I) {
        if (FUpdating)
            return;
        const int k = TriggerOpList->row(I);
        CapJmp = k;
        // The rows act as radio buttons: the clicked row is ticked and the others cleared, so
        // clicking the ticked row again leaves it on. Row 2, the marker choice, is the one that
        // enables the marker list.
        for (int r = 0; r < 3; ++r)
            setTick(TriggerOpList, r, r == k);
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        PanMarkeroption->setEnabled(k == 2);
    });
    connect(MarkerOpList, &QListWidget::itemClicked, this, [this](QListWidgetItem *I) {
        if (FUpdating)
            return;
        const int k = I ? MarkerOpList->row(I) : 0;
        // Stored counting from 1, while rows count from 0: a click on row 2 stores 3.
        // RefreshAcquisitionPage compares with r + 1 to match.
        CapJmpMkr = k + 1;
        for (int r = 0; r < MarkerOpList->count(); ++r)
            setTick(MarkerOpList, r, r == k);
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    });
    connect(CapSaveOpList, &QListWidget::itemClicked, this, [this](QListWidgetItem *I) {
        if (FUpdating)
            return;
        const int k = CapSaveOpList->row(I);
        const bool on = I->checkState() != Qt::Checked;
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        // The two rows are opposite views of one flag. Ticking row 1 gives on = true and
        // GlobalSave = false; unticking it gives GlobalSave = true, which ticks row 0.
        GlobalSave = k == 0 ? on : !on;
        setTick(CapSaveOpList, 0, GlobalSave);
        setTick(CapSaveOpList, 1, !GlobalSave);
    });
    // Working copy.
    connect(CapOpList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *I) { capOpClicked(CapOpList->row(I)); });
    // textEdited is emitted for user input and not for setText, so the texts written by showLimits
    // and numberEdited don't come back here. The combos use activated for the same reason.
    connect(Editmaxfiles, &QLineEdit::textEdited, this,
            [this] { numberEdited(Editmaxfiles, FLimits.MaxCount, MaxCountValue); });
    connect(EditMaxDisk, &QLineEdit::textEdited, this,
            [this] { numberEdited(EditMaxDisk, FLimits.MaxSize, MaxDiskValue); });
    connect(EditMinfreedisk, &QLineEdit::textEdited, this,
            [this] { numberEdited(EditMinfreedisk, FLimits.MinFree, MaxDiskValue); });
    connect(CBmaxdiskunits, &QComboBox::activated, this, [this](int I) {
        FLimits.SizeUnit = I;
        limitsEdited();
    });
    connect(CBmindiskunits, &QComboBox::activated, this, [this](int I) {
        FLimits.FreeUnit = I;
        limitsEdited();
    });
    connect(BupdateCapOp, &QPushButton::clicked, this, [this] {
        // Switched off at once, before the posted request runs, so a second click can't queue the
        // same work again.
        BupdateCapOp->setEnabled(false);
        BcancelCapOp->setEnabled(false);
        setHighlight(false);
        PostRequest(REQ_CALL, this, {}, -1,
                    TRequestProc::Bind(this, &TAcqOptionsPage::ApplyHistoryLimits));
    });
    // Reloads FLimits from the history, which drops the pending edits along with the highlight.
    connect(BcancelCapOp, &QPushButton::clicked, this, [this] { RefreshAcquisitionPage(); });
    connect(BclearCapOp, &QPushButton::clicked, this, [this] { clearHistory(); });
    connect(BclearBMCAP, &QPushButton::clicked, this, [] { PostRequest(REQ_DELETEBOOKMARKED); });
    connect(BclearNonBMCAP, &QPushButton::clicked, this,
            [] { PostRequest(REQ_DELETEUNBOOKMARKED); });
    connect(BclearDisplayed, &QPushButton::clicked, this, [this] {
        // Tested again at the click because the count may have changed since the buttons were last
        // updated.
        if (FHistory && FHistory->StoredCount > 0)
            PostRequest(REQ_DELETEDISPLAYED);
    });
    connect(Bclearnotdisplay, &QPushButton::clicked, this, [this] {
        if (FHistory && FHistory->StoredCount > 0)
            PostRequest(REQ_DELETEUNDISPLAYED);
    });
    // Comes last because it writes to nearly all the controls created above.
    RefreshAcquisitionPage();
}

// Puts back the previous FUpdating instead of clearing it, so that calls from within a refresh
// leave the outer guard in place. A row that does not exist is ignored.
void TAcqOptionsPage::setTick(QListWidget *List, int Row, bool On)
{
    const bool was = FUpdating;
    FUpdating = true;
    if (QListWidgetItem *i = List->item(Row))
        i->setCheckState(On ? Qt::Checked : Qt::Unchecked);
    FUpdating = was;
}

// Red while edits wait for Apply, otherwise the theme's window colour, read anew at each call.
void TAcqOptionsPage::setHighlight(bool Pending)
{
    QPalette p = PanApplyHighlight->palette();
    p.setColor(QPalette::Window, Pending ? QColor(Qt::red) : ToQColor(GetThemeColor(tciWindow)));
    PanApplyHighlight->setPalette(p);
}

// Fills the working copy from the history, or with the defaults of THistoryLimits when there is
// none. It leaves the limit controls alone; showLimits has to follow, as in
// RefreshAcquisitionPage.
void TAcqOptionsPage::LoadHistoryLimits()
{
    FLimits = THistoryLimits();
    if (FHistory) {
        FLimits.Count = FHistory->lmtnum;
        // The clamps keep the copy within what the controls accept: a stored size of 5000 becomes
        // 999, and a unit of 7 becomes 2, the last combo entry. The history itself keeps its
        // values until Apply.
        FLimits.MaxCount = std::clamp(FHistory->lmtnumval, 1, MaxCountValue);
        FLimits.Size = FHistory->lmtsize;
        FLimits.MaxSize = std::clamp(FHistory->lmtsizeval, 1, MaxDiskValue);
        FLimits.SizeUnit = std::clamp(FHistory->lmtsizeu, 0, 2);
        FLimits.Free = FHistory->lmtfree;
        FLimits.MinFree = std::clamp(FHistory->lmtfreeval, 1, MaxDiskValue);
        FLimits.FreeUnit = std::clamp(FHistory->lmtfreeu, 0, 2);
        FLimits.Halt = FHistory->lmthalt;
    }
    BupdateCapOp->setEnabled(false);
    BcancelCapOp->setEnabled(false);
    setHighlight(false);
    UpdateHistoryStats();
    UpdateHistoryButtons();
}

// Writes FLimits to the controls and enables each number and unit only while its limit is on. It
// clears FUpdating at the end whatever it was before, so a caller must not rely on its own guard
// past this call.
void TAcqOptionsPage::showLimits()
{
    FUpdating = true;
    // In row order; the last two rows, halt and overwrite, show the same flag and its opposite, so
    // exactly one of them is ticked.
    const bool flags[] = {FLimits.Count, FLimits.Size, FLimits.Free, FLimits.Halt, !FLimits.Halt};
    for (int r = 0; r < 5; ++r)
        setTick(CapOpList, r, flags[r]);
    Editmaxfiles->setText(QString::number(FLimits.MaxCount));
    EditMaxDisk->setText(QString::number(FLimits.MaxSize));
    EditMinfreedisk->setText(QString::number(FLimits.MinFree));
    CBmaxdiskunits->setCurrentIndex(FLimits.SizeUnit);
    CBmindiskunits->setCurrentIndex(FLimits.FreeUnit);
    ApplyThemeToEdit(Editmaxfiles, FLimits.Count);
    Editmaxfiles->setEnabled(FLimits.Count);
    ApplyThemeToEdit(EditMaxDisk, FLimits.Size);
    EditMaxDisk->setEnabled(FLimits.Size);
    CBmaxdiskunits->setEnabled(FLimits.Size);
    ApplyThemeToEdit(EditMinfreedisk, FLimits.Free);
    EditMinfreedisk->setEnabled(FLimits.Free);
    CBmindiskunits->setEnabled(FLimits.Free);
    FUpdating = false;
}

// Brings the whole page in line with the stored settings. The limits are loaded first and shown
// last, after the guard is released, because showLimits sets and clears FUpdating itself.
void TAcqOptionsPage::RefreshAcquisitionPage()
{
    LoadHistoryLimits();
    FUpdating = true;
    setTick(AutoRunOpList, 0, AutoRunDelayOn);
    RunDelayTrackBar->setEnabled(AutoRunDelayOn);
    RunDelayTrackBar->setValue(std::clamp(AutoRunDelay, 1, 99));
    // Set here too, because the slider emits no valueChanged when its value stays the same, and
    // the label would then keep its old text.
    LabARseconds->setText(QString::number(RunDelayTrackBar->value()));
    for (int r = 0; r < 3; ++r)
        setTick(TriggerOpList, r, r == CapJmp);
    PanMarkeroption->setEnabled(CapJmp == 2);
    for (int r = 0; r < MarkerOpList->count(); ++r)
        setTick(MarkerOpList, r, r + 1 == CapJmpMkr);
    setTick(CapSaveOpList, 0, GlobalSave);
    setTick(CapSaveOpList, 1, !GlobalSave);
    FUpdating = false;
    showLimits();
}

// Marks the working copy as changed: Apply and Cancel become available and the panel turns red.
// Nothing is written to the history here.
void TAcqOptionsPage::limitsEdited()
{
    BupdateCapOp->setEnabled(true);
    BcancelCapOp->setEnabled(true);
    setHighlight(true);
    UpdateHistoryStats();
}

// Turns a click into a change of FLimits and lets showLimits redraw the rows, so dependent boxes
// and edits follow. A negative row, meaning no item, is ignored.
void TAcqOptionsPage::capOpClicked(int Row)
{
    if (FUpdating || Row < 0)
        return;
    // The state wanted is the opposite of the one shown. With halt on, a click on row 4 gives on =
    // true and Halt = false; a click on the ticked row 3 gives on = false and the same result.
    const bool on = !ticked(CapOpList, Row);
    switch (Row) {
    case 0:
        FLimits.Count = on;
        break;
    case 1:
        FLimits.Size = on;
        break;
    case 2:
        FLimits.Free = on;
        break;
    case 3:
        FLimits.Halt = on;
        break;
    case 4:
        FLimits.Halt = !on;
        break;
    default:
        return;
    }
    showLimits();
    limitsEdited();
}

// Checks a limit's text after each user edit. Value refers to the field of FLimits and holds the
// last accepted number, which is put back when the new text is refused. Max is the largest number
// allowed; the smallest is 1.
void TAcqOptionsPage::numberEdited(QLineEdit *Edit, int32_t &Value, int32_t Max)
{
    const QString text = Edit->text();
    if (text.isEmpty() || text == QStringLiteral("-") || text == QStringLiteral(" ") ||
        text == QStringLiteral("0")) {
        Edit->setText(QStringLiteral("1"));
        // The substituted 1 is selected so that the next digit typed replaces it: clearing the
        // field and typing 5 gives 5, not 15.
        Edit->selectAll();
        Value = 1;
        limitsEdited();
        return;
    }
    bool ok = false;
    const int64_t v = text.toLongLong(&ok);
    // Only a plain number of 1 up to the maximum: anything else keeps the previous value.
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar C) { return C.isDigit(); });
    // The digit test is needed besides ok because toLongLong also accepts a sign or surrounding
    // spaces. A leading zero is refused too, so "05" brings back the old number. For the capture
    // count, typing a sixth digit after 12345 exceeds 99999 and restores 12345.
    if (!ok || !digits || v < 1 || v > Max || text.startsWith(QLatin1Char('0'))) {
        Beep();
        Edit->setText(QString::number(Value));
        return;
    }
    Value = int32_t(v);
    limitsEdited();
}

// Stops characters other than digits before they reach a number edit; returning true consumes the
// key. Text that arrives by other ways, such as pasting, is checked in numberEdited.
bool TAcqOptionsPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress &&
        (Watched == Editmaxfiles || Watched == EditMaxDisk || Watched == EditMinfreedisk)) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString t = key->text();
        // Keys that produce no text, such as the arrows, count as navigation. Backspace and Delete
        // are named because they can carry a control character as text.
        const bool navigation =
            t.isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        const bool digit = t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9');
        // Control combinations pass, which keeps copy and paste working.
        if (!navigation && !digit && !(key->modifiers() & Qt::ControlModifier)) {
            Beep();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Shows the history's current figures beside the limits. Without a history the labels keep their
// text; when the free space can't be read, or no FreeSpace step is set, a dash is shown.
void TAcqOptionsPage::UpdateHistoryStats()
{
    if (!FHistory)
        return;
    labCCC->setText(QString::number(FHistory->StoredCount));
    labCCS->setText(FHistory->GetHistorySizeText());
    const int64_t free = FreeSpace ? FreeSpace(FHistory->Folder) : -1;
    QString s;
    if (free >= 0)
        FormatByteSize(s, free);
    else
        s = QStringLiteral("-");
    labDFS->setText(s);
}

// Each condition builds on any, so without a history or stored captures all five buttons are off
// and FHistory is not dereferenced.
void TAcqOptionsPage::UpdateHistoryButtons()
{
    const bool any = FHistory && FHistory->StoredCount > 0;
    const bool marks = any && !FHistory->BookMarks.empty();
    const bool displayed = any && FHistory->Position > 0;
    BclearCapOp->setEnabled(any);
    BclearBMCAP->setEnabled(marks);
    BclearNonBMCAP->setEnabled(marks);
    BclearDisplayed->setEnabled(displayed);
    // Keeping the displayed capture and deleting the rest takes at least two stored ones,
    // otherwise there is no rest.
    Bclearnotdisplay->setEnabled(displayed && FHistory->StoredCount >= 2);
}

// Runs from the request posted by Apply and hands the working copy to the history.
void TAcqOptionsPage::ApplyHistoryLimits()
{
    if (FHistory) {
        TAniman *a = Animan();
        // The status display is optional: without an animation manager, or with a status of 0, the
        // limits are applied all the same and there is nothing to close.
        const int32_t status =
            a ? a->OpenStepStatus(QStringLiteral("Updating Capture Files"),
                                  QStringLiteral("Updating Capture Settings..."), 100, false)
              : 0;
        if (OnApplyLimits)
            OnApplyLimits(*FHistory, FLimits);
        PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        if (a && status)
            a->Close(status, 500);
    }
    // Read again after applying, since the new limits may have changed the stored count and size.
    UpdateHistoryStats();
}

// Asks before deleting when captures are stored, naming their count and total size. With a count
// of 0 the request is posted without a question.
void TAcqOptionsPage::clearHistory()
{
    if (!FHistory)
        return;
    if (FHistory->StoredCount > 0) {
        const QString bullet(QChar(0x2022));
        const QString text = QStringLiteral("\r") + bullet +
                             QStringLiteral(" Capture File Count is ") +
                             QString::number(FHistory->StoredCount) + QStringLiteral("\r") +
                             bullet + QStringLiteral(" Total Capture Size is ") +
                             FHistory->GetHistorySizeText() + QStringLiteral("\r");
        bool checked = false;
        TAniman *a = Animan();
        // Without an animation manager the question can't be asked, which counts as a refusal:
        // nothing is deleted. Any answer other than mrYes ends here as well.
        if (!a || a->Query(this, QStringLiteral("Delete Capture History?"), text, checked,
                           QString()) != mrYes)
            return;
    }
    PostRequest(REQ_CLEARHISTORY);
}

} // namespace kel
