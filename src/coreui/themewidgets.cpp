#include "coreui/themewidgets.h"

#include "core/shading.h"
#include "core/themecontrols.h"
#include "core/themes.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>

namespace kel {

namespace {

// Combo items drawn by the themed item painter.
class TThemedComboDelegate : public QStyledItemDelegate
{
public:
    explicit TThemedComboDelegate(QComboBox *Combo) : QStyledItemDelegate(Combo), m_combo(Combo) {}

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        QStringList items;
        for (int i = 0; i < m_combo->count(); ++i)
            items.append(m_combo->itemText(i));
        uint32_t state = 0;
        if (Option.state & QStyle::State_Selected)
            state |= odSelected;
        if (Option.state & QStyle::State_HasFocus)
            state |= odFocused;
        TCanvas canvas(Painter);
        DrawThemedComboItem(&canvas, items, Index.row(), Option.rect, state, m_combo->isEnabled());
    }

private:
    QComboBox *m_combo;
};

void SetColors(TCanvas *Canvas, TColor Fill, TColor Pen, TColor Font)
{
    Canvas->Brush = {Fill, false};
    Canvas->Pen = {Pen, 1, Qt::SolidLine};
    Canvas->FontColor = Font;
}

void ApplyThemePalette(QWidget *Widget, bool Enabled)
{
    QPalette palette = Widget->palette();
    const QColor back = ToQColor(ThemeColors[tciWindow]);
    const QColor text = ToQColor(Enabled ? ThemeColors[tciFont] : ThemeColors[tciGrid]);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, back);
        palette.setColor(group, QPalette::Window, back);
        palette.setColor(group, QPalette::Button, back);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    Widget->setPalette(palette);
}

int XyzHeight(const QFont &Font)
{
    return QFontMetrics(Font).height();
}

} // namespace

void DrawThemedTab(const QTabBar *TabControl, TCanvas *Canvas, int Index, const QRect &Rect,
                   bool Active, bool ShowPrefix)
{
    if (!TabControl || !Canvas)
        return;
    if (Active)
        SetColors(Canvas, ThemeColors[tciTitle], ThemeColors[tciTitle], ThemeColors[tciTitleText]);
    else
        SetColors(Canvas, ThemeColors[tciWindow], ThemeColors[tciWindow], ThemeColors[tciFont]);
    const QString caption = TabControl->tabText(Index);
    switch (TabControl->shape()) {
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
        DrawRotatedCaption(Canvas, Rect, caption, true, true);
        break;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
        DrawRotatedCaption(Canvas, Rect, caption, true, false);
        break;
    default:
        Canvas->Rectangle(Rect);
        Canvas->TextRect(Rect.adjusted(4, 4, -4, -4), caption,
                         tfCenter | tfVCenter | tfSingleLine | (ShowPrefix ? uint32_t(tfShowPrefix) : 0u));
        DrawSatinFinish(Canvas, Rect);
        break;
    }
}

void ApplyThemeToEdit(QLineEdit *Edit, bool Enabled)
{
    if (Edit)
        ApplyThemePalette(Edit, Enabled);
}

void ApplyThemeToComboBox(QComboBox *Combo, bool Enabled)
{
    if (Combo)
        ApplyThemePalette(Combo, Enabled);
}

void ApplyThemeToLabel(QLabel *Label, bool Enabled)
{
    if (!Label)
        return;
    Label->setAutoFillBackground(true);
    ApplyThemePalette(Label, Enabled);
}

int ListItemHeight(const QWidget *ListBox)
{
    return ListBox ? XyzHeight(ListBox->font()) + 4 : 16;
}

void FitComboItemHeight(QComboBox *Combo)
{
    if (!Combo)
        return;
    const QFontMetrics fm(Combo->font());
    const int itemHeight = fm.height() + 2;
    for (int i = 0; i < Combo->count(); ++i)
        Combo->setItemData(i, QSize(fm.horizontalAdvance(Combo->itemText(i)) + 8, itemHeight),
                           Qt::SizeHintRole);
    Combo->setFixedHeight(itemHeight + 4);
}

void SetThemedComboItems(QComboBox *Combo)
{
    if (Combo)
        Combo->setItemDelegate(new TThemedComboDelegate(Combo));
}

} // namespace kel
