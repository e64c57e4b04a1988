#include "trigger/flysimplecfg.h"

#include "core/canvas.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "core/utils_bits.h"
#include "coreui/themebutton.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"
#include "signals/signaltypes.h"

#include <QPainter>
#include <algorithm>
#include <bit>

namespace kel {

namespace {

constexpr int32_t kSingleHeight = 26;
constexpr int32_t kBusHeight = 156;
constexpr int32_t kCellWidth = 20;
constexpr int32_t kRowGap = 8;
constexpr int32_t kAllWidth = 50;

int32_t channelsIn(int64_t Mask)
{
    return std::popcount(static_cast<uint64_t>(Mask));
}

bool showsRows(int32_t Status)
{
    return Status >= SIGSTAT_READY && Status <= SIGSTAT_DATAINVALID;
}

QRect allBox(const TrowDat &Row)
{
    const int32_t mid = Row.Rect.top() + Row.Rect.height() / 2;
    return QRect(Row.CellsEnd + 2, mid - 26, kAllWidth - 2, 52);
}

QRect cellRect(const TrowDat &Row, int32_t Cell)
{
    const int32_t mid = Row.Rect.top() + Row.Rect.height() / 2;
    const int32_t h = Row.Single ? 26 : 52;
    return QRect(Row.CellsLeft + kCellWidth * Cell, mid - h / 2, kCellWidth, h);
}

} // namespace

int32_t AddSimpleTriggerRow(std::vector<TrowDat> &Rows, int32_t &Y, int64_t Mask,
                            const QString &Label, bool BusShaped)
{
    if (Mask == 0)
        return 0;
    TrowDat row;
    row.Mask = Mask;
    row.Label = Label;
    GetMaskEndBits(row.HighBit, row.LowBit, Mask);
    const int32_t channels = channelsIn(Mask);
    row.Single = !(BusShaped && channels > 1);
    if (!row.Single) {
        // Cell 0 is the highest channel; bit numbers count from the lowest channel.
        std::vector<int64_t> bits;
        for (int32_t c = 0; c < 64; ++c)
            if (Mask & (int64_t(1) << c))
                bits.push_back(int64_t(1) << c);
        for (int32_t i = channels - 1; i >= 0; --i)
            row.Cols.push_back({bits[size_t(i)], i, SMPL_DONTCARE});
        row.CellsEnd = row.CellsLeft + kCellWidth * channels;
        row.Width = row.CellsEnd + 70;
        row.Rect = QRect(0, Y, row.Width, kBusHeight);
    } else {
        row.Cols.push_back({Mask, 0, SMPL_DONTCARE});
        row.CellsEnd = row.CellsLeft + kCellWidth;
        row.Width = row.CellsEnd + 150;
        row.Rect = QRect(0, Y, row.Width, kSingleHeight);
    }
    Y += row.Rect.height() + kRowGap;
    Rows.push_back(std::move(row));
    return Rows.back().Width;
}

void BuildSimpleTriggerRows(TSignal *Signal, std::vector<TrowDat> &Rows, int32_t &Y)
{
    Rows.clear();
    if (!Signal || !showsRows(Signal->StatusCode()))
        return;
    const uint8_t type = Signal->GetSigType();
    if (type == SIGTYPE_BOOLEAN || type == SIGTYPE_BUS || type == SIGTYPE_BUSPLOT) {
        AddSimpleTriggerRow(Rows, Y, Signal->BitMask, Signal->Name, type != SIGTYPE_BOOLEAN);
        return;
    }
    for (int32_t g = 0; g < Signal->GetChanGroupCount(); ++g) {
        if (Signal->IsChanGroupIgnored(g))
            continue;
        QString name;
        Signal->GetChanGroupName(g, name);
        AddSimpleTriggerRow(Rows, Y, Signal->GetChanGroupMask(g), name, Signal->IsChanGroupBus(g));
    }
}

TSmpHit HitSimpleTriggerRows(const std::vector<TrowDat> &Rows, int32_t X, int32_t Y)
{
    for (int32_t r = 0; r < int32_t(Rows.size()); ++r) {
        const TrowDat &row = Rows[size_t(r)];
        if (Y < row.Rect.top() || Y > row.Rect.bottom())
            continue;
        if (row.Single)
            return {r, smpCell, 0}; // the whole row, label too
        if (X < row.CellsLeft)
            return {r, smpLabel, -1};
        if (X < row.CellsEnd)
            return {r, smpCell, (X - row.CellsLeft) / kCellWidth};
        if (X <= row.Rect.right())
            return {r, smpAll, -1};
        return {};
    }
    return {};
}

TSmpSelector SimpleTriggerSelector(const std::vector<TrowDat> &Rows, const TSmpHit &Hit)
{
    TSmpSelector sel;
    if (Hit.Row < 0 || Hit.Row >= int32_t(Rows.size()) || Hit.Area == smpLabel ||
        Hit.Area == smpNone)
        return sel;
    const TrowDat &row = Rows[size_t(Hit.Row)];
    sel.Shown = true;
    if (row.Single) {
        sel.Origin = QPoint(row.CellsEnd + 20, row.Rect.top() + 1);
        sel.Mask = row.Mask;
    } else if (Hit.Area == smpAll) {
        sel.Vertical = true;
        sel.OnAll = true;
        sel.Origin = QPoint(row.CellsEnd + kAllWidth, row.Rect.top());
        sel.Mask = row.Mask;
    } else {
        sel.Vertical = true;
        sel.Origin = QPoint(row.CellsLeft + kCellWidth * Hit.Cell + 1, row.Rect.top());
        sel.Mask = row.Cols[size_t(Hit.Cell)].Mask;
    }
    return sel;
}

TFlySmpCfg::TFlySmpCfg(TSigMan *Manager, TSignal *Signal, QWidget *Parent)
    : TFlyFormNM(Parent), FMan(Manager), FSignal(Signal)
{
    // FormCreate
    setObjectName(QStringLiteral("FlySmpCfg"));
    Conbox = new TOurPaintBox(ConPanel);
    Conbox->setObjectName(QStringLiteral("Conbox"));
    Conbox->setMouseTracking(true);
    Conbox->OnPaint = [this](QPainter &Canvas) { ConboxPaint(Canvas); };
    Conbox->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int Y) {
        ConboxMouseMove(X, Y);
    };
    QFont font = MakeFont(QStringLiteral("Arial"), 10, true);
    for (int32_t i = 0; i < 6; ++i) {
        auto *b = new TthemeButton(Conbox);
        b->setObjectName(QStringLiteral("SelBtn%1").arg(i));
        b->Tag = i;
        b->setFont(font);
        b->resize(18, 24);
        b->hide();
        // SelBtn0DrawCaption
        b->DrawCaption = [i](TthemeButton &, TCanvas &Canvas, const QRect &Face) {
            DrawTrigConditionSymbol(&Canvas, Face, i);
        };
        b->OnClick = [this, b] { SelBtn0Click(b); };
        SelBtn[size_t(i)] = b;
    }
    UpdateCaption();
}

void TFlySmpCfg::UpdateCaption()
{
    if (!FSignal) {
        setWindowTitle(QStringLiteral("Simple Trigger  -  No Signal to Configure"));
        return;
    }
    QString name;
    FSignal->GetFullName(name);
    setWindowTitle(QStringLiteral("Simple Trigger  -  ") + name);
}

void TFlySmpCfg::GetContentSize(int32_t &Width, int32_t &Height)
{
    Width = ConPanel->width();
    Height = ConPanel->height();
}

uint8_t TFlySmpCfg::conditionOf(int64_t Mask, const TrowDat &Row, bool Whole) const
{
    if (!FMan)
        return SMPL_DONTCARE;
    if (!Whole || channelsIn(Mask) <= 1)
        return FMan->GetSimpleTriggerState(Mask);
    uint8_t state = SMPL_DONTCARE;
    FMan->GetSimpleTriggerMaskState(state, Row.LowBit, Row.HighBit, Mask);
    return state;
}

void TFlySmpCfg::readConditions()
{
    for (TrowDat &row : FRows)
        for (TColDat &col : row.Cols)
            col.Condition = conditionOf(col.Mask, row, row.Single);
    if (FSel.Shown && FHover.Row >= 0 && FHover.Row < int32_t(FRows.size())) {
        const TrowDat &row = FRows[size_t(FHover.Row)];
        FSelCondition = conditionOf(FSel.Mask, row, FSel.OnAll || row.Single);
    }
}

void TFlySmpCfg::doOnBeforePopup()
{
    if (!FMan || !FSignal)
        return;
    FHeight = 0;
    BuildSimpleTriggerRows(FSignal, FRows, FHeight);
    FSignalIsBoolean = FSignal->GetSigType() == SIGTYPE_BOOLEAN;
    int32_t width = 120;
    for (const TrowDat &row : FRows)
        width = std::max(width, row.Width);
    for (TrowDat &row : FRows)
        if (row.Single) {
            row.Width = width;
            row.Rect.setWidth(width);
        }
    readConditions();
    const int32_t top = bclosex->height() + 8 - ContentPadding;
    ConPanel->resize(width, std::max(FHeight - kRowGap, 0) + std::max(top, 0));
    Conbox->setGeometry(0, std::max(top, 0), width, std::max(FHeight - kRowGap, 1));
}

void TFlySmpCfg::showEvent(QShowEvent *Event)
{
    TFlyFormNM::showEvent(Event);
    FormShow();
}

void TFlySmpCfg::FormShow()
{
    if (FRows.size() == 1 && FRows[0].Single)
        ConboxMouseMove(FRows[0].Rect.left(), FRows[0].Rect.top());
}

void TFlySmpCfg::ConboxMouseMove(int32_t X, int32_t Y)
{
    const TSmpHit hit = HitSimpleTriggerRows(FRows, X, Y);
    if (hit.Row < 0 || hit == FHover)
        return; // outside every row, or the same target
    FHover = hit;
    FSel = SimpleTriggerSelector(FRows, hit);
    readConditions();
    placeButtons();
    Conbox->update();
}

void TFlySmpCfg::placeButtons()
{
    for (int32_t i = 0; i < 6; ++i) {
        TthemeButton *b = SelBtn[size_t(i)];
        if (!FSel.Shown) {
            b->hide();
            continue;
        }
        const QPoint at =
            FSel.Vertical ? FSel.Origin + QPoint(0, 26 * i + 1) : FSel.Origin + QPoint(20 * i, 0);
        b->move(at);
        b->SetSelected(i == FSelCondition);
        b->show();
        b->raise();
    }
}

void TFlySmpCfg::SelBtn0Click(TthemeButton *Button)
{
    if (!FMan || !FSel.Shown)
        return;
    const auto condition = static_cast<uint8_t>(Button->Tag);
    if (condition != FSelCondition || FSel.OnAll) {
        FSelCondition = condition;
        FMan->SetSimpleTriggerChannels(condition, true, FSel.Mask);
    }
    readConditions();
    placeButtons();
    Conbox->update();
    if (FSignalIsBoolean || (FRows.size() == 1 && FRows[0].Single))
        close();
}

void TFlySmpCfg::ConboxPaint(QPainter &Canvas)
{
    TCanvas c(&Canvas);
    Canvas.fillRect(Conbox->rect(), ToQColor(GetThemeColor(tciWindow)));
    QFont labelFont = MakeFont(QStringLiteral("Arial"), 10, true);
    QFont allFont = MakeFont(QStringLiteral("Arial"), 12, true);
    QFont bitFont = MakeFont(QStringLiteral("Arial"), 7);
    const QColor frame = ToQColor(GetThemeColor(tciFrame));
    const QColor frameText = ToQColor(GetThemeColor(tciFrameText));
    for (int32_t r = 0; r < int32_t(FRows.size()); ++r) {
        const TrowDat &row = FRows[size_t(r)];
        const int32_t mid = row.Rect.top() + row.Rect.height() / 2;
        // Label box.
        const QRect label(row.Rect.left(), mid - 13, row.LabelWidth - row.Rect.left(), 26);
        Canvas.fillRect(label, ToQColor(GetThemeColor(tciTitle)));
        Canvas.setPen(ToQColor(GetThemeColor(tciTitleText)));
        Canvas.setFont(labelFont);
        Canvas.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        Canvas.fontMetrics().elidedText(QStringLiteral(" ") + row.Label,
                                                        Qt::ElideRight, label.width()));
        // Cells.
        for (int32_t i = 0; i < int32_t(row.Cols.size()); ++i) {
            const TColDat &col = row.Cols[size_t(i)];
            const QRect cell = cellRect(row, i).adjusted(1, 0, -1, 0);
            Canvas.setPen(frameText);
            Canvas.setBrush(frame);
            if (row.Single) {
                Canvas.drawRect(cell.adjusted(0, 0, -1, -1));
                DrawTrigConditionSymbol(&c, cell, col.Condition);
                continue;
            }
            Canvas.drawRoundedRect(cell.adjusted(0, 0, -1, -1), 3, 3);
            Canvas.setFont(bitFont);
            Canvas.setPen(frameText);
            Canvas.drawText(QRect(cell.left(), cell.top() + 2, cell.width(), 20), Qt::AlignCenter,
                            QString::number(col.Bit));
            DrawTrigConditionSymbol(&c, QRect(cell.left(), cell.top() + 24, cell.width(), 24),
                                    col.Condition);
            // The low side of every fourth bit.
            if (row.Cols.size() > 4 && col.Bit > 0 && col.Bit % 4 == 0) {
                const int32_t x = cellRect(row, i).right() + 1;
                Canvas.setPen(QPen(ToQColor(GetThemeColor(tciFont)), 1, Qt::DotLine));
                Canvas.drawLine(x, mid - 52, x, mid + 52);
            }
        }
        if (!row.Single) {
            const QRect all = allBox(row);
            const bool hot = FHover.Row == r && FHover.Area == smpAll;
            Canvas.setPen(hot ? frame : frameText);
            Canvas.setBrush(hot ? frameText : frame);
            Canvas.drawRoundedRect(all.adjusted(0, 0, -1, -1), 4, 4);
            Canvas.setFont(allFont);
            Canvas.setPen(hot ? frame : frameText);
            Canvas.drawText(all, Qt::AlignCenter, QStringLiteral("ALL"));
        }
    }
}

} // namespace kel
