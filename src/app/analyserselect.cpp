/*
 * Lets the user pick an analyser model and sample mode, keeping the choice itself apart from the
 * widgets. Showing the dialog runs a detection pass, selects the row of SelectedDeviceId and then
 * builds a driver for it, from which the mode names and description lines come. The form hands its
 * SelectedMode to TAnalyzerChoice before a model change and copies id and mode back afterwards, so
 * its public fields follow the choice. While the dialog moves list rows itself, m_syncing mutes
 * the row handlers.
 */
#include "app/analyserselect.h"

#include "acquisition/U_Usb.h"
#include "acquisition/hwfactory.h"
#include "acquisition/hwif.h"
#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/themecontrols.h"
#include "core/themes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace kel {

// The row number ties this table to the model list and to m_counts, so all three must keep the
// same order.
const std::array<TAnalyzerRow, AnalyzerRowCount> AnalyzerRows = {{
    {"KMC40", 0x5A3C1001},
    {"KMC10", 0x5A3C1002},
    {"KMC20", 0x5A3C1003},
    {"KMC19", 0x5A3C1006},
    {"KMC29", 0x5A3C1005},
    {"KMC49", 0x5A3C1004},
    {"KMC50", 0x5A3C1007},
    {"KME09", 0x5A3C1008},
    {"KME18", 0x5A3C1009},
}};

// Searches the table because ids do not run in row order: 0x5A3C1006 is row 3 and 0x5A3C1004 is
// row 5. A SelectedDeviceId still at 0 matches nothing, so the dialog then opens on row 2.
int32_t AnalyzerRowOfId(uint32_t Id)
{
    for (int32_t r = 0; r < AnalyzerRowCount; ++r)
        if (AnalyzerRows[size_t(r)].Id == Id)
            return r;
    return 2;
}

// Constructor and destructor are defined here because the header only forward-declares TKMHW, and
// the unique_ptr needs the complete type to delete it.
TAnalyzerChoice::TAnalyzerChoice() = default;
TAnalyzerChoice::~TAnalyzerChoice() = default;

void TAnalyzerChoice::ChooseModel(int32_t Row)
{
    // The old driver is destroyed before the next is created, so this object never holds two at
    // once. If creation fails, ModeNames ends up empty and SelectedDeviceId keeps its previous
    // value.
    m_driver.reset();
    if (Row < 0 || Row >= AnalyzerRowCount)
        Row = 0;
    m_driver = CreateHardwareDriver(AnalyzerRows[size_t(Row)].Id, SelectedMode);
    ModeNames.clear();
    if (!m_driver)
        return;
    SelectedDeviceId = m_driver->GetDeviceId();
    const int32_t count = m_driver->ModeCount;
    // A mode the new model also has is kept; otherwise the first is taken. Mode 5 on a model with
    // 3 modes becomes 1.
    if (SelectedMode <= 0 || SelectedMode > count)
        SelectedMode = 1;
    // Driver modes count from 1 and list rows from 0, so mode m is ModeNames[m - 1].
    for (int32_t m = 1; m <= count; ++m) {
        QString name;
        m_driver->GetModeName(uint8_t(m), name);
        ModeNames << name;
    }
}

void TAnalyzerChoice::ChooseMode(int32_t Row)
{
    const int32_t count = int32_t(ModeNames.size());
    // With 4 modes, row 0 gives mode 1, while row -1 or row 4 gives mode 4.
    SelectedMode = (Row < 0 || Row >= count) ? count : Row + 1;
}

QStringList TAnalyzerChoice::InfoLines() const
{
    QStringList lines;
    if (!m_driver)
        return lines;
    // GetInfoLines is not told a mode, so the driver must be switched first. This changes the
    // driver although the method is const.
    m_driver->setMode(uint8_t(SelectedMode));
    m_driver->GetInfoLines(lines, 24);
    return lines;
}

namespace {

// Themed rows; the model list adds the detection column.
class TSelectRowDelegate : public QStyledItemDelegate
{
public:
    TSelectRowDelegate(TFormCDS *Form, bool Models, QObject *Parent)
        : QStyledItemDelegate(Parent), m_form(Form), m_models(Models)
    {}

    void paint(QPainter *P, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        TCanvas c(P);
        c.Font = Option.font;
        const bool selected = Option.state & QStyle::State_Selected;
        // Only the model list highlights the row under the mouse; the mode and info lists show the
        // selection alone.
        const bool hot = m_models && (Option.state & QStyle::State_MouseOver);
        DrawThemedGridCell(&c, selected || hot ? uint32_t(gdSelected) : 0u, Index.row(),
                           selected ? Index.row() : -1, Option.rect, false, false, false);
        const QString text = Index.data().toString();
        const QRect r = Option.rect;
        c.Brush.Clear = true;
        if (!m_models) {
            c.TextRect(r.adjusted(2, 0, 0, 0), text, tfLeft | tfSingleLine | tfVCenter);
            return;
        }
        c.TextRect(r.adjusted(20, 0, 0, 0), text, tfLeft | tfSingleLine | tfVCenter);
        // Row numbers index the form's counts directly, which holds only for the model list; the
        // other lists have returned above.
        const int32_t count = m_form->Counts()[size_t(Index.row())];
        QFont bold = c.Font;
        bold.setBold(true);
        if (count < 0) {
            c.Font = bold;
            c.TextRect(r.adjusted(100, 0, 0, 0), QStringLiteral("Searching..."),
                       tfLeft | tfSingleLine | tfVCenter);
        } else if (count > 0) {
            // The bullet goes in the 10 pixels left free before the name at 20, and is drawn
            // before the font turns bold.
            c.TextRect(r.adjusted(10, 0, 0, 0), QString(QChar(0x2022)),
                       tfLeft | tfSingleLine | tfVCenter);
            c.Font = bold;
            c.TextRect(r.adjusted(100, 0, 0, 0), QStringLiteral("(%1)").arg(count),
                       tfLeft | tfSingleLine | tfVCenter);
        }
    }

private:
    TFormCDS *m_form;
    bool m_models;
};

// The delegate paints rows only, so the palette has to colour the empty area below them.
void TintList(QListWidget *List)
{
    QPalette pal = List->palette();
    pal.setColor(QPalette::Base, ToQColor(GetThemeColor(tciSignalBG)));
    pal.setColor(QPalette::Text, ToQColor(GetThemeColor(tciFont)));
    List->setPalette(pal);
}

} // namespace

TFormCDS::TFormCDS(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Analyzer Selection"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciWindow)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFont)));
    setPalette(pal);

    auto *title = new QLabel(
        QStringLiteral("  Select the Analyzer Model and Sample Mode, then select OK."), this);
    title->setAutoFillBackground(true);
    QPalette tp = title->palette();
    tp.setColor(QPalette::Window, ToQColor(GetThemeColor(tciTitle)));
    tp.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciTitleText)));
    title->setPalette(tp);
    title->setMinimumHeight(24);

    m_notice = new QLabel(this);
    m_notice->hide();
    m_models = new QListWidget(this);
    m_modes = new QListWidget(this);
    m_info = new QListWidget(this);
    m_models->setMouseTracking(true);
    // A view does not take ownership of its delegate, so each one is given its list as parent and
    // is deleted with it.
    m_models->setItemDelegate(new TSelectRowDelegate(this, true, m_models));
    for (QListWidget *l : {m_modes, m_info})
        l->setItemDelegate(new TSelectRowDelegate(this, false, l));
    for (QListWidget *l : {m_models, m_modes, m_info})
        TintList(l);
    // The info labels are padded with characters, so their values line up only in a fixed-pitch
    // font.
    m_info->setFont(QFont(QStringLiteral("Courier"), 10));
    m_info->setSelectionMode(QAbstractItemView::NoSelection);
    for (const TAnalyzerRow &row : AnalyzerRows)
        m_models->addItem(QString::fromLatin1(row.Text));
    m_models->setFixedWidth(170);
    m_modes->setMinimumWidth(260);
    m_info->setMinimumHeight(160);

    m_refresh = new QPushButton(QStringLiteral("&Refresh OS Detection"), this);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // The default Delay handles events during detection, so an enabled button could start a
        // second pass inside the first.
        m_refresh->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        DetectAnalyzers();
        QApplication::restoreOverrideCursor();
        m_refresh->setEnabled(true);
    });
    // The current row follows the mouse and the keyboard alike.
    connect(m_models, &QListWidget::currentRowChanged, this, [this] {
        if (!m_syncing)
            ChooseModel();
    });
    connect(m_modes, &QListWidget::currentRowChanged, this, [this] {
        if (!m_syncing)
            ChooseMode();
    });

    auto *lists = new QHBoxLayout;
    lists->addWidget(m_models);
    lists->addWidget(m_modes, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(title);
    column->addWidget(m_notice);
    column->addLayout(lists);
    column->addWidget(m_info);
    column->addLayout(buttons);
}

TFormCDS::~TFormCDS() = default;

// Call this before the dialog is shown: the label starts hidden and only showEvent makes it
// visible.
void TFormCDS::SetMessage(const QString &Text)
{
    m_message = Text;
    m_showMessage = true;
    m_notice->setText(Text);
}

// Gives the delegate's states as plain text, without the bullet: a count of 2 on row 2 reads
// "KMC20 (2)". Row must be 0 to 8; it is not checked.
QString TFormCDS::RowDisplay(int32_t Row) const
{
    const QString text = QString::fromLatin1(AnalyzerRows[size_t(Row)].Text);
    const int32_t count = m_counts[size_t(Row)];
    if (count < 0)
        return text + QStringLiteral(" Searching...");
    if (count > 0)
        return text + QStringLiteral(" (%1)").arg(count);
    return text;
}

void TFormCDS::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    m_notice->setVisible(m_showMessage);
    // Runs on the first show only, as CountDevices is set from then on. A caller that supplies its
    // own CountDevices gets no USB watcher, and so no new detection when a device comes or goes.
    if (!CountDevices) {
        m_usb = new TComponentUSB(this);
        CountDevices = [this](uint32_t Id) { return m_usb->CountDevices(Id); };
        m_usb->OnUSBArrival = [this](TComponentUSB *, uint32_t) { DetectAnalyzers(); };
        m_usb->OnUSBRemove = [this](TComponentUSB *, uint32_t) { DetectAnalyzers(); };
    }
    if (!Delay)
        Delay = [](int32_t Ms) { DelayWithMessages(Ms); };
    DetectAnalyzers();
    // The row is set silently and ChooseModel called outright, because currentRowChanged is not
    // emitted when the row is already the current one.
    m_syncing = true;
    m_models->setCurrentRow(AnalyzerRowOfId(SelectedDeviceId));
    m_syncing = false;
    ChooseModel();
}

void TFormCDS::DetectAnalyzers()
{
    m_counts.fill(0);
    // repaint draws at once, so each state is visible before the next step blocks. With the
    // default Delay the pauses add up to 1 second: 100 ms here and 100 ms for each of 9 rows.
    m_models->viewport()->repaint();
    if (Delay)
        Delay(100);
    for (int32_t r = 0; r < AnalyzerRowCount; ++r) {
        m_counts[size_t(r)] = -1;
        m_models->viewport()->repaint();
        if (Delay)
            Delay(100);
        // Without a CountDevices function, as before the first show, the row counts as having no
        // device.
        m_counts[size_t(r)] = CountDevices ? CountDevices(AnalyzerRows[size_t(r)].Id) : 0;
        m_models->viewport()->repaint();
    }
}

void TFormCDS::ChooseModel()
{
    // Rebuilding the mode list can move its current row to -1, which ChooseMode would take as the
    // last mode.
    m_syncing = true;
    if (m_models->currentRow() < 0)
        m_models->setCurrentRow(0);
    m_choice.SelectedMode = SelectedMode;
    m_choice.ChooseModel(m_models->currentRow());
    m_modes->clear();
    m_info->clear();
    // Must precede setCurrentRow below, since the choice may have reset a mode the new model
    // lacks.
    SyncFromChoice();
    m_modes->addItems(m_choice.ModeNames);
    m_modes->setCurrentRow(SelectedMode - 1);
    m_syncing = false;
    // The mode handler was muted above, so the description has to be filled here.
    ShowModelInfo();
}

void TFormCDS::ChooseMode()
{
    const int32_t row = m_modes->currentRow();
    m_choice.ChooseMode(row);
    SyncFromChoice();
    ShowModelInfo();
}

void TFormCDS::SyncFromChoice()
{
    SelectedDeviceId = m_choice.SelectedDeviceId;
    SelectedMode = m_choice.SelectedMode;
}

void TFormCDS::ShowModelInfo()
{
    m_info->clear();
    const QStringList lines = m_choice.InfoLines();
    int32_t widest = 0;
    const QFontMetrics fm(m_info->font());
    for (const QString &l : lines)
        widest = std::max(widest, int32_t(fm.horizontalAdvance(l + u' ')));
    m_info->addItems(lines);
    // The width fits the longest line plus a space, up to 700 pixels: 520 stays 520, 820 becomes
    // 700.
    m_info->setMinimumWidth(std::min(widest, 700));
}

} // namespace kel
