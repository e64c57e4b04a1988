#include "core/paint_helpers.h"
#include "core/themes.h"
#include "coreui/themewidgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

class ThemeWidgets : public ThemedPaintTest
{
protected:
    QImage image = FilledImage(120, 100, clWhite);
};

TColor Role(int role)
{
    return GetThemeColorOf(1, role);
}

} // namespace

TEST_F(ThemeWidgets, TabsRotateTheirCaptionOnTheSides)
{
    GradientMode = 1;
    QTabBar bar;
    bar.addTab(QStringLiteral("Signals"));
    struct Case
    {
        QTabBar::Shape shape;
        bool tall;
    };
    const Case cases[] = {{QTabBar::RoundedNorth, false},
                          {QTabBar::RoundedSouth, false},
                          {QTabBar::RoundedWest, true},
                          {QTabBar::TriangularEast, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        bar.setShape(c.shape);
        const QRect rect = c.tall ? QRect(0, 0, 24, 90) : QRect(0, 0, 90, 24);
        image = FilledImage(100, 100, clWhite);
        {
            TCanvas canvas(&image);
            DrawThemedTab(&bar, &canvas, 0, rect, true);
        }
        EXPECT_EQ(Pixel(image, 0, 0), Role(tciTitle));
        const QRect ink = InkBounds(image, rect, Role(tciTitle));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_EQ(ink.height() > ink.width(), c.tall);
        EXPECT_TRUE(UnchangedOutside(image, FilledImage(100, 100, clWhite), rect));
    }
    image = FilledImage(100, 30, clWhite);
    bar.setShape(QTabBar::RoundedNorth);
    {
        TCanvas canvas(&image);
        DrawThemedTab(&bar, &canvas, 0, QRect(0, 0, 90, 24), false);
    }
    EXPECT_EQ(Pixel(image, 0, 0), Role(tciWindow));
}

TEST_F(ThemeWidgets, ThemePalettesAndItemHeights)
{
    QLineEdit edit;
    ApplyThemeToEdit(&edit, true);
    EXPECT_EQ(FromQColor(edit.palette().color(QPalette::Base)), Role(tciWindow));
    EXPECT_EQ(FromQColor(edit.palette().color(QPalette::Text)), Role(tciFont));
    QLabel label;
    ApplyThemeToLabel(&label, false);
    EXPECT_EQ(FromQColor(label.palette().color(QPalette::Window)), Role(tciWindow));
    EXPECT_EQ(FromQColor(label.palette().color(QPalette::WindowText)), Role(tciGrid));
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    ApplyThemeToComboBox(&combo, false);
    EXPECT_EQ(FromQColor(combo.palette().color(QPalette::Text)), Role(tciGrid));
    ApplyThemeToEdit(nullptr, true);

    QListWidget list;
    list.setFont(MakeFont(QStringLiteral("Arial"), 12));
    EXPECT_EQ(ListItemHeight(&list), QFontMetrics(list.font()).height() + 4);
    EXPECT_EQ(ListItemHeight(nullptr), 16);

    FitComboItemHeight(&combo);
    const int item = QFontMetrics(combo.font()).height() + 2;
    EXPECT_EQ(combo.height(), item + 4);
    EXPECT_EQ(combo.itemData(1, Qt::SizeHintRole).toSize().height(), item);
    FitComboItemHeight(nullptr);
}
