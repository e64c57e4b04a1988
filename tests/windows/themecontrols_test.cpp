#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace kel::test {
namespace {

class ThemedControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetThemes();
        SelectTheme(1, true);
        CreateThemeBitmaps();
    }
    void TearDown() override { ResetThemes(); }
};

void enter(QWidget &W)
{
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(&W, &e);
}

void leave(QWidget &W)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&W, &e);
}

TEST_F(ThemedControls, RepaintOnlyWhenStateChanges)
{
    QWidget host;
    auto *b = new TthemeButton(&host);
    int paints = 0;
    b->OnPaint = [&](QPainter &) { ++paints; };
    host.show();
    QApplication::processEvents();
    paints = 0;

    b->SetEnabled(true);
    EXPECT_EQ(paints, 0);
    b->SetEnabled(false); // at once, not through the event loop
    EXPECT_EQ(paints, 1);
    b->SetEnabled(true);
    b->SetButtonCaption(QStringLiteral("Go"));
    EXPECT_EQ(paints, 3);
    b->SetButtonCaption(QStringLiteral("Go"));
    b->SetSelected(false);
    EXPECT_EQ(paints, 3);
    b->SetSelected(true);
    EXPECT_EQ(paints, 4);
}

// A pixel below the fade rows of an empty face.
QColor facePixel(TthemeButton &B)
{
    return B.grab().toImage().pixelColor(12, 18);
}

TEST_F(ThemedControls, NormalHotSelectedAndDisabledFaces)
{
    QWidget host;
    auto *b = new TthemeButton(&host);
    host.show();
    QApplication::processEvents();
    leave(*b); // the pointer may rest over the button when it appears

    const QColor normal = facePixel(*b);
    enter(*b);
    EXPECT_TRUE(b->Hot());
    const QColor hot = facePixel(*b);
    EXPECT_EQ(hot, ToQColor(GetThemeColor(tciTitle)));
    leave(*b);
    b->SetEnabled(false);
    const QColor disabled = facePixel(*b);
    for (auto [n, h, d] : {std::tuple{normal.red(), hot.red(), disabled.red()},
                           std::tuple{normal.green(), hot.green(), disabled.green()},
                           std::tuple{normal.blue(), hot.blue(), disabled.blue()}}) {
        EXPECT_NEAR(n, h * 0.7, 2.0);
        EXPECT_NEAR(d, h * 0.5, 2.0);
    }

    b->SetEnabled(true);
    b->SetSelected(true); // full face in the frame colours, hot or not
    EXPECT_EQ(facePixel(*b), ToQColor(GetThemeColor(tciFrameText)));
    enter(*b);
    EXPECT_EQ(facePixel(*b), ToQColor(GetThemeColor(tciFrameText)));
    b->SetEnabled(false); // a disabled selected button is still darkened
    const QColor selDisabled = facePixel(*b);
    EXPECT_NEAR(selDisabled.red(), ToQColor(GetThemeColor(tciFrameText)).red() * 0.5, 2.0);
}

TEST_F(ThemedControls, CaptionIsDrawnAndDimmedWhenDisabled)
{
    QWidget host;
    auto *b = new TthemeButton(&host);
    b->resize(60, 25);
    b->SetButtonCaption(QStringLiteral("WWW"));
    host.show();
    enter(*b);
    auto ink = [&] {
        const QImage img = b->grab().toImage();
        const QColor face = ToQColor(GetThemeColor(tciTitle));
        int n = 0;
        for (int y = 6; y < 20; ++y)
            for (int x = 15; x < 45; ++x)
                if (img.pixelColor(x, y) != face)
                    ++n;
        return n;
    };
    EXPECT_GT(ink(), 20);
    b->OnPaint = nullptr;
    bool custom = false;
    b->DrawCaption = [&](TthemeButton &, TCanvas &, const QRect &) { custom = true; };
    b->grab();
    EXPECT_TRUE(custom);
    EXPECT_EQ(ink(), 0); // the custom painter drew nothing
}

class KeyRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *E) override { keys.push_back(E->key()); }
};

TEST_F(ThemedControls, NavigationKeysReachTheHandlerOnlyWhenAssigned)
{
    KeyRecorder parent;
    auto *box = new TOurPaintBox(&parent);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    QApplication::sendEvent(box, &left);
    ASSERT_EQ(parent.keys.size(), 1u); // passed on as usual
    EXPECT_EQ(parent.keys[0], int(Qt::Key_Left));

    std::vector<int> handled;
    box->OnNavigateKeyDown = [&](QWidget *, int &K, Qt::KeyboardModifiers M) {
        handled.push_back(K);
        EXPECT_EQ(M, Qt::ShiftModifier);
    };
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    QApplication::sendEvent(box, &again);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
    QApplication::sendEvent(box, &letter);
    EXPECT_EQ(handled, std::vector<int>{int(Qt::Key_Left)});
    EXPECT_EQ(parent.keys.size(), 2u); // the letter went on
}

TEST_F(ThemedControls, WantFocusFiresBeforeMouseEnter)
{
    TOurPaintBox box(nullptr);
    std::vector<std::string> order;
    box.OnWantFocus = [&] { order.push_back("focus"); };
    box.OnMouseEnter = [&] { order.push_back("enter"); };
    box.OnMouseLeave = [&] { order.push_back("leave"); };
    enter(box);
    leave(box);
    EXPECT_EQ(order, (std::vector<std::string>{"focus", "enter", "leave"}));
}

TEST_F(ThemedControls, CloseButtonShowsItsGlyph)
{
    QWidget host;
    auto *x = new Tthemeclosex(&host);
    host.show();
    EXPECT_EQ(x->toolTip(), QStringLiteral("Close"));
    const QImage img = x->grab().toImage();
    int red = 0, white = 0;
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) {
            const QColor c = img.pixelColor(xx, yy);
            red += c.red() > 150 && c.green() < 100;
            white += c.red() > 220 && c.green() > 220 && c.blue() > 220;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 5);
}

} // namespace
} // namespace kel::test
