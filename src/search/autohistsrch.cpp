#include "search/autohistsrch.h"

#include "acquisition/Captureman.h"
#include "app/appcontext.h"
#include "core/beep.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/themewidgets.h"
#include "search/searchmanclass.h"
#include "signals/sigman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace kel {

namespace {

constexpr uint32_t kGreen = 0x4B7748;
constexpr uint32_t kMaroon = 0x000080;
constexpr int32_t kGaugeMax = 100;

QString duration(int64_t Ms)
{
    QString t;
    FormatTimeValue(true, t, Ms * 1000000);
    return t;
}

} // namespace

THistsrch::THistsrch(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Histsrch"));
    setWindowTitle(QStringLiteral("Auto Search History"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *title = new QHBoxLayout;
    Label10 = new QLabel(QStringLiteral("  Search Capture History"), this);
    QFont bold = Label10->font();
    bold.setBold(true);
    Label10->setFont(bold);
    Label10->installEventFilter(this);
    Bclose2 = new QPushButton(QStringLiteral("X"), this);
    Bclose2->setToolTip(QStringLiteral("Close"));
    Bclose2->setFixedWidth(24);
    title->addWidget(Label10, 1);
    title->addWidget(Bclose2);
    outer->addLayout(title);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Selected Search"), this), 0, 0);
    SearchSelect = new QComboBox(this);
    SearchSelect->setToolTip(QStringLiteral("Select current search"));
    SearchSelect->setMinimumWidth(180);
    grid->addWidget(SearchSelect, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(" Match Count...     "), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Halt Qualifier"), this), 1, 1);
    CBhaltspec = new QComboBox(this);
    CBhaltspec->addItems({">", "<", "=", ">=", "<=", "<>"});
    grid->addWidget(CBhaltspec, 1, 2);
    EditHaltCount = new QLineEdit(QStringLiteral("0"), this);
    EditHaltCount->setMaximumWidth(80);
    EditHaltCount->installEventFilter(this);
    grid->addWidget(EditHaltCount, 1, 3);
    CBincludestart = new QCheckBox(QStringLiteral("Include Start Position"), this);
    grid->addWidget(CBincludestart, 2, 0, 1, 4);
    outer->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    Bsrchleft = new QPushButton(QStringLiteral("<< Backward"), this);
    Bsrchright = new QPushButton(QStringLiteral("Forward >>"), this);
    Bhalt1 = new QPushButton(QStringLiteral("Cancel"), this);
    Bclose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *b : {Bsrchleft, Bsrchright, Bhalt1, Bclose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    Labstat1 = new QLabel(this);
    LabResults1 = new QLabel(QStringLiteral(" "), this);
    Labtime = new QLabel(QStringLiteral(" "), this);
    // The status texts wrap inside the dialog instead of widening it at every run.
    for (QLabel *l : {Labstat1, LabResults1, Labtime})
        l->setWordWrap(true);
    auto *status = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(Labstat1);
    texts->addWidget(LabResults1);
    texts->addWidget(Labtime);
    status->addLayout(texts, 1);
    LabMatchResult = new QLabel(QStringLiteral(" "), this);
    LabMatchResult->setAlignment(Qt::AlignCenter);
    LabMatchResult->setMinimumWidth(60);
    status->addWidget(LabMatchResult);
    outer->addLayout(status);
    Gauge1 = new QProgressBar(this);
    Gauge1->setRange(0, kGaugeMax);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setFixedHeight(10);
    outer->addWidget(Gauge1);

    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    p.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    p.setColor(QPalette::Text, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(p);
    setAutoFillBackground(true);
    ApplyThemeToComboBox(SearchSelect, true);
    ApplyThemeToComboBox(CBhaltspec, true);
    ApplyThemeToEdit(EditHaltCount, true);

    connect(Bclose2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bclose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bsrchright, &QPushButton::clicked, this, [this] { Run(1); });
    connect(Bsrchleft, &QPushButton::clicked, this, [this] { Run(-1); });
    connect(Bhalt1, &QPushButton::clicked, this, [this] { FStop = true; });
    connect(SearchSelect, &QComboBox::activated, this, [this](int I) { searchSelectChange(I); });
    connect(CBhaltspec, &QComboBox::activated, this, [this](int I) { haltSpecChange(I); });
    connect(EditHaltCount, &QLineEdit::textChanged, this, [this] { haltCountChange(); });

    Clock = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.elapsed();
    };
    StepCapture = [this](int64_t Step) {
        if (!FHistory || !FHistory->CaptureData)
            return false;
        const bool ok = FHistory->StepCapture(FHistory->CaptureData, false, Step);
        if (ok && FSigMan)
            FSigMan->BuildChannelUseTable(SignalChannelModes);
        return ok;
    };
    ShowModal = [](QDialog &D) { return Animan() ? Animan()->ShowModal(D) : D.exec(); };
}

void THistsrch::SetManagers(TSearchMan *Searches, TCapman *History, TSigMan *SigMan)
{
    FSearches = Searches;
    FHistory = History;
    FSigMan = SigMan;
}

void THistsrch::ShowAt(const QPoint &At)
{
    FStop = false;
    const int64_t stored = FHistory ? FHistory->StoredCount : 0;
    Labstat1->setText(stored < 2 ? QStringLiteral("No History to Search.")
                                 : QStringLiteral("Ready to search ") + QString::number(stored) +
                                       QStringLiteral(" Files."));
    LabResults1->setText(QStringLiteral(" "));
    Bhalt1->setEnabled(false);
    FSelected = FHistory ? FHistory->currentbuffsearch : -1;
    FillSearchList();
    if (FHistory) {
        CBhaltspec->setCurrentIndex(std::clamp(FHistory->haltsrchndx, 0, 5));
        FUpdatingCount = true;
        EditHaltCount->setText(QString::number(FHistory->haltsrchval));
        FUpdatingCount = false;
    }
    adjustSize();
    QPoint pos;
    FitFormPosToWorkArea(At, this, pos);
    move(pos);
    ShowModal(*this);
}

void THistsrch::FillSearchList()
{
    SearchSelect->clear();
    if (FSearches) {
        QStringList names;
        FSearches->GetNames(names);
        SearchSelect->addItems(names);
        if (FSelected < 0)
            FSelected = FSearches->CurrentIndex();
    }
    // No search made current (or one past the list) falls back to the first.
    if (FSelected < 0 || FSelected >= SearchSelect->count()) {
        FSelected = -1;
        if (SearchSelect->count() > 0)
            FSelected = 0;
    }
    SearchSelect->setCurrentIndex(FSelected);
    CBincludestart->setChecked(true);
}

void THistsrch::searchSelectChange(int Index)
{
    FSelected = Index;
    if (FHistory)
        FHistory->currentbuffsearch = Index;
    CBincludestart->setChecked(true);
}

void THistsrch::haltSpecChange(int Index)
{
    if (FHistory)
        FHistory->haltsrchndx = Index;
    CBincludestart->setChecked(true);
}

void THistsrch::haltCountChange()
{
    if (FUpdatingCount)
        return;
    FUpdatingCount = true;
    QString text = EditHaltCount->text();
    if (text.isEmpty() || text == QStringLiteral("-") || text == QStringLiteral(" ") ||
        text == QStringLiteral("0")) {
        EditHaltCount->setText(QStringLiteral("1"));
        EditHaltCount->setSelection(0, 1);
        text = QStringLiteral("1");
    }
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    if (FHistory && ok)
        FHistory->haltsrchval = value;
    CBincludestart->setChecked(true);
    FUpdatingCount = false;
}

bool THistsrch::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditHaltCount && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        const QString t = k->text();
        const bool navigation = t.isEmpty() || k->key() == Qt::Key_Backspace;
        if (!navigation && !(t.size() == 1 && t[0] >= u'0' && t[0] <= u'9')) {
            Beep();
            return true;
        }
    }
    if (Watched == Label10) {
        if (Event->type() == QEvent::MouseButtonPress)
            mousePressEvent(static_cast<QMouseEvent *>(Event));
        else if (Event->type() == QEvent::MouseMove)
            mouseMoveEvent(static_cast<QMouseEvent *>(Event));
    }
    return QDialog::eventFilter(Watched, Event);
}

void THistsrch::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void THistsrch::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FDragStart = Event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(Event);
}

void THistsrch::mouseMoveEvent(QMouseEvent *Event)
{
    if ((Event->buttons() & Qt::LeftButton) && FDragStart != QPoint(-1, -1))
        move(Event->globalPosition().toPoint() - FDragStart);
    QDialog::mouseMoveEvent(Event);
}

void THistsrch::setRunning(bool Running)
{
    Bhalt1->setEnabled(Running);
    for (QWidget *w : std::initializer_list<QWidget *>{Bclose, SearchSelect, Bsrchleft, Bsrchright,
                                                       CBhaltspec, EditHaltCount, CBincludestart})
        w->setEnabled(!Running);
    ApplyThemeToComboBox(SearchSelect, !Running);
    ApplyThemeToComboBox(CBhaltspec, !Running);
    ApplyThemeToEdit(EditHaltCount, !Running);
}

void THistsrch::setGaugeColour(uint32_t Bgr)
{
    QPalette p = Gauge1->palette();
    p.setColor(QPalette::Highlight, ToQColor(TColor(Bgr)));
    Gauge1->setPalette(p);
}

void THistsrch::Run(int32_t Direction)
{
    LabResults1->setText(QStringLiteral(" "));
    LabMatchResult->setText(QStringLiteral(" "));
    if (!FSearches || !FHistory || !FSigMan) {
        Labstat1->setText(QStringLiteral("Control Manager Unavailable."));
        return;
    }
    TSearch *search = FSearches->GetSearch(FSelected);
    if (!search || search->Status() < 0 || search->Status() > 2) {
        Labstat1->setText(QStringLiteral("Selected Search is Invalid"));
        return;
    }
    if (FHistory->StoredCount <= 0) {
        Labstat1->setText(
            QStringLiteral("No Capture History to Search, Stored Capture Count is 0."));
        return;
    }
    const bool forward = Direction >= 0;
    const int64_t startId = FHistory->CurrentId;
    const int64_t startPos = FHistory->Position;
    FStop = false;
    bool matched = false;
    bool stepFirst = !CBincludestart->isChecked();
    bool stepOk = true;
    bool loadFailed = false;
    int64_t failedPos = 0;
    int64_t filesLeft = forward ? FHistory->StoredCount - startPos : startPos;
    double rate = 0;
    FSearches->HistorySearchRunning = true;
    setRunning(true);
    setGaugeColour(GetThemeColor(tciGrid));
    Labstat1->setText((forward ? QStringLiteral("Searching right from Position ")
                               : QStringLiteral("Searching left from Position ")) +
                      QString::number(startPos) + QStringLiteral("..."));
    LabResults1->setText(QStringLiteral("Searching ..."));
    const int64_t startTick = Clock();
    int64_t lastUpdate = startTick;
    int64_t counted = 0;
    try {
        while (!FStop && stepOk) {
            QCoreApplication::processEvents();
            if (stepFirst) {
                const bool atEnd =
                    forward ? FHistory->Position >= FHistory->StoredCount : FHistory->Position <= 1;
                if (atEnd) {
                    stepOk = false;
                    Beep();
                }
            }
            if (!FStop && stepOk && stepFirst) {
                const int64_t target = FHistory->Position + Direction;
                stepOk = StepCapture(Direction);
                if (!stepOk) {
                    loadFailed = true;
                    failedPos = target;
                }
            }
            stepFirst = true;
            if (FStop || !stepOk)
                break;
            ++counted;
            const int64_t now = Clock();
            if (now - lastUpdate >= 2000) {
                const double seconds = double(now - lastUpdate) / 1000.0;
                filesLeft -= counted;
                rate = (double(counted) / seconds + rate) / 2;
                const int64_t period = (now - lastUpdate) / std::max<int64_t>(counted, 1);
                lastUpdate = now;
                counted = 0;
                if (double(filesLeft) > rate) {
                    const QString elapsed = duration(now - startTick);
                    if (rate >= 1) {
                        LabResults1->setText(
                            QStringLiteral("Search Rate:  ") + QString::number(std::lround(rate)) +
                            QStringLiteral(" /fps,") + QStringLiteral("   Remaining Files:  ") +
                            QString::number(filesLeft));
                        Labtime->setText(QStringLiteral("Estimated Time Remaining: ") +
                                         duration(int64_t(double(filesLeft) / rate * 1000)) +
                                         QStringLiteral(", Elapsed: ") + elapsed);
                    } else {
                        LabResults1->setText(QStringLiteral("Search Rate:  ") + duration(period) +
                                             QStringLiteral(" /pf,") +
                                             QStringLiteral("   Remaining Files:  ") +
                                             QString::number(filesLeft));
                        Labtime->setText(QStringLiteral("Estimated Time Remaining: ") +
                                         duration(period * filesLeft) +
                                         QStringLiteral(", Elapsed: ") + elapsed);
                    }
                }
            }
            Gauge1->setValue(Gauge1->value() >= kGaugeMax ? 0 : Gauge1->value() + 1);
            search->UpdateSignals();
            search->Validate();
            int32_t count = 0;
            matched = search->CompareMatchCount(CBhaltspec->currentIndex(),
                                                EditHaltCount->text().toInt(), count);
            if (matched)
                FStop = true;
            LabMatchResult->setText(QStringLiteral("Match\rCount:\r").replace(u'\r', u'\n') +
                                    (search->Status() == SEARCHSTAT_READY
                                         ? QString::number(count)
                                         : QStringLiteral("INVALID")));
        }
    } catch (const std::exception &) {
        // The end below still runs.
    }
    FStop = false;
    FSearches->HistorySearchRunning = false;
    setRunning(false);
    Labstat1->setText((forward ? QStringLiteral("Searched right from Position ")
                               : QStringLiteral("Searched left from Position ")) +
                      QString::number(startPos) + QStringLiteral(",  Elapsed Time: ") +
                      duration(Clock() - startTick));
    Gauge1->setValue(kGaugeMax);
    if (matched) {
        LabResults1->setText(QStringLiteral("Count Matched in Capture #") +
                             QString::number(FHistory->CurrentId) + QStringLiteral(" @ position ") +
                             QString::number(FHistory->Position));
        setGaugeColour(kGreen);
        CBincludestart->setChecked(false);
        Beep();
    } else if (loadFailed) {
        LabResults1->setText(QStringLiteral("Could Not Load the Capture @ position ") +
                             QString::number(failedPos) + QStringLiteral(". Stopped @ position ") +
                             QString::number(FHistory->Position));
        setGaugeColour(kMaroon);
    } else {
        LabResults1->setText(QStringLiteral("Count Did Not Match. Stopped @ position ") +
                             QString::number(FHistory->Position));
        setGaugeColour(kMaroon);
    }
    Labtime->setText(QStringLiteral(" "));
    if (Services)
        Services->Settings().HistoryDisplayStale = true;
    LabMatchResult->setStyleSheet(QStringLiteral("color: white"));
    if (FHistory->CurrentId != startId)
        PostRequest(REQ_REDISPLAY, nullptr, {}, -1);
    PostRequest(REQ_UPDATEHISTORYBAR);
}

} // namespace kel
