/*
 * Offers the signal types as a grid in a frameless modal pop-up and creates a signal from the
 * entry clicked. FillSignalTypes must run before the form is shown, as it stores the signal
 * manager, builds the entries and sizes the list. Painting and mouse handling share the same cell
 * size, and the entry index leads to both the type code and the name. A click, Escape and the
 * close button all refresh the signal grid before the dialog ends.
 */
#include "app/createsigpopup.h"

#include "app/Main.h"
#include "app/appservices.h"
#include "app/templates_drag.h"
#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/themecontrols.h"
#include "core/themes.h"
#include "coreui/animateman.h"
#include "coreui/formpos.h"
#include "coreui/themebutton.h"
#include "coreui/themewidgets.h"
#include "decoding/parserman.h"
#include "signals/sigman.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace kel {

// All decoders share type 8, and the entry's name passed to CreateSignal tells them apart.
uint8_t SignalTypeOfEntry(int32_t Index)
{
    return Index <= 0 ? 0 : Index == 1 ? 1 : 8;
}

// The inverse of EntryRect. With 3 columns of 90 by 20 pixels, point (100, 45) is row 2, column 1,
// so index 7, or -1 if Count is 7. Without the right-hand limit, X = 270 would spill into the
// first entry of the next row.
int32_t SignalEntryAt(int32_t X, int32_t Y, int32_t Columns, int32_t ItemWidth, int32_t ItemHeight,
                      int32_t Count)
{
    if (X < 0 || Y < 0 || ItemWidth <= 0 || ItemHeight <= 0 || X >= Columns * ItemWidth)
        return -1;
    const int32_t index = (Y / ItemHeight) * Columns + X / ItemWidth;
    return index < Count ? index : -1;
}

TcreateSignalForm::TcreateSignalForm(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Create New Signal"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(GetThemeColor(tciFrame)));
    pal.setColor(QPalette::WindowText, ToQColor(GetThemeColor(tciFrameText)));
    setPalette(pal);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(24);
    m_title = new QLabel(QStringLiteral("  Choose a Signal Type:"), bar);
    m_title->move(0, 4);
    m_close = new Tthemeclosex(bar);
    m_close->resize(20, 20);
    m_close->OnClick = [this] { CloseAndRefresh(); };

    m_list = new TOurPaintBox(this);
    m_list->setMouseTracking(true);
    m_list->OnPaint = [this](QPainter &P) { PaintList(P); };
    m_list->OnMouseUp = [this](QWidget *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X,
                               int Y) {
        if (Button == Qt::LeftButton)
            ClickEntry(
                SignalEntryAt(X, Y, Columns, ItemWidth(), ItemHeight(), int32_t(m_entries.size())));
    };
    m_list->OnMouseMove = [this](QWidget *, Qt::KeyboardModifiers, int X, int Y) {
        const int32_t hot =
            SignalEntryAt(X, Y, Columns, ItemWidth(), ItemHeight(), int32_t(m_entries.size()));
        // Repaints only when the mouse reaches another entry, not on every move.
        if (hot != m_hot) {
            m_hot = hot;
            m_list->update();
        }
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(2);
    column->addWidget(bar);
    column->addWidget(m_list, 1);

    // A frameless window has no system title bar to drag. The label lies over the bar and receives
    // its own mouse events, so both are watched.
    auto *drag = new TFormDragger(this);
    drag->Watch(bar);
    drag->Watch(m_title);
}

int32_t TcreateSignalForm::ItemWidth() const
{
    // Room for seven wide letters plus 8 pixels, but at least 90: an advance of 77 gives 85,
    // raised to 90, and 98 gives 106.
    return std::max(90, m_list->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWW")) + 8);
}

int32_t TcreateSignalForm::ItemHeight() const
{
    return ListItemHeight(m_list);
}

void TcreateSignalForm::FillSignalTypes(TSigMan *SigMan)
{
    m_sigMan = SigMan;
    QStringList decoders;
    GetParserNames(decoders);
    m_entries = QStringList{QStringLiteral("Boolean"), QStringLiteral("Bus")} + decoders;
    // Rounds up so a partly filled last row counts: 7 entries in 3 columns need 3 rows.
    const int32_t rows = (int32_t(m_entries.size()) + Columns - 1) / Columns;
    m_list->setFixedSize(Columns * ItemWidth(), std::max(rows, 1) * ItemHeight());
    // Needs the list's new fixed size, and the close button is then placed from the resulting form
    // width.
    adjustSize();
    m_close->move(width() - 8 - m_close->width(), 2);
}

QRect TcreateSignalForm::EntryRect(int32_t Index) const
{
    return {(Index % Columns) * ItemWidth(), (Index / Columns) * ItemHeight(), ItemWidth(),
            ItemHeight()};
}

void TcreateSignalForm::ClickEntry(int32_t Index)
{
    if (Index < 0 || Index >= m_entries.size())
        return;
    PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
    if (m_sigMan)
        m_sigMan->CreateSignal(MainForm, SignalTypeOfEntry(Index), m_entries[Index]);
    // Comes after CreateSignal so that the refreshed grid can take in the new signal.
    if (OnRefreshSignalGrid)
        OnRefreshSignalGrid();
    accept();
}

void TcreateSignalForm::CloseAndRefresh()
{
    if (OnRefreshSignalGrid)
        OnRefreshSignalGrid();
    reject();
}

void TcreateSignalForm::keyPressEvent(QKeyEvent *Event)
{
    // QDialog's own Escape handling would reject without refreshing the signal grid.
    if (Event->key() == Qt::Key_Escape) {
        CloseAndRefresh();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TcreateSignalForm::PaintList(QPainter &P)
{
    TCanvas c(&P);
    c.Font = m_list->font();
    c.Brush.Color = GetThemeColor(tciSignalBG);
    // The whole list is filled first because the last row may have cells without an entry.
    c.FillRect(m_list->rect());
    for (int32_t i = 0; i < m_entries.size(); ++i) {
        const QRect r = EntryRect(i);
        DrawThemedGridCell(&c, i == m_hot ? uint32_t(gdSelected) : 0u, i / Columns, -1, r, false,
                           false, false);
        c.TextRect(r.adjusted(4, 1, 0, 0), m_entries[i], tfLeft | tfSingleLine | tfVCenter);
    }
}

void ShowCreateSignalPopup(TForm1 &Main, QWidget *Button)
{
    TcreateSignalForm form(&Main);
    form.MainForm = &Main;
    // The service is looked up when the refresh runs, not stored, since an installer may replace
    // it.
    form.OnRefreshSignalGrid = [&Main] { Main.Settings().RefreshSignalGrid(); };
    // Done before positioning, so the form already has its final size when it is fitted to the
    // work area.
    form.FillSignalTypes(Main.SigMan());
    if (Button) {
        // Under the button, at the height of the top bar, like the main form's pop-up menus.
        const QPoint at = Main.PointUnderButton(Button);
        QPoint fitted;
        FitFormPosToWorkArea(at, &form, fitted);
        form.move(fitted);
    }
    if (Main.Animan())
        Main.Animan()->ShowModal(form);
    else
        form.exec();
}

} // namespace kel
