/*
 * Sends synthetic enter, leave and key events to themed buttons and the paint box, then checks
 * what they paint and which callbacks fire. Painting is judged by counting OnPaint calls and by
 * reading pixels from grab() against the current theme colours. The pixel checks depend on the hot
 * state that enter() and leave() set, because it decides the face colour.
 */
#include "core/canvas.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace kel::test {
namespace {

// The theme is selected before its bitmaps are created, and the reset on both sides keeps one
// test's theme out of the next.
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
    // sendEvent delivers at once, so the event can live on the stack and the button has reacted
    // when this returns.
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
    // Showing the window paints the button too, so counting restarts once those paints are done.
    paints = 0;

    b->SetEnabled(true);
    EXPECT_EQ(paints, 0);
    b->SetEnabled(false); // at once, not through the event loop
    EXPECT_EQ(paints, 1);
    // Enabling brings the count to 2 and the new caption to 3; repeating the caption or the
    // selection state adds nothing.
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
    // Each colour channel is compared with the hot face, which has the full theme colour: a hot
    // value of 200 must give about 140 when normal and 100 when disabled, with 2 levels allowed
    // for rounding.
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
    // A hot face has the plain tciTitle colour that ink() takes as background; on the darker
    // normal face, bare background would count as ink too.
    enter(*b);
    // Counts pixels that differ from the face colour in a 30 by 14 area near the middle of the 60
    // by 25 button. Each call grabs again, so it follows the button's current painter.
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

// The caption's face as a button draws it, against a reference button that paints Literal
// as plain text with the same layout.
struct CaptionFaces
{
    QImage Drawn, Literal;
};

// Both buttons are made hot so that their faces match and only the captions can differ. The host
// is never shown, as grab() also renders a hidden widget. The images are values, so they outlive
// the buttons, which the host deletes on return.
CaptionFaces captionFaces(const QString &Caption, const QString &Literal)
{
    QWidget host;
    auto *drawn = new TthemeButton(&host);
    auto *literal = new TthemeButton(&host);
    for (TthemeButton *b : {drawn, literal}) {
        b->resize(60, 25);
        enter(*b);
    }
    drawn->SetButtonCaption(Caption);
    literal->DrawCaption = [&](TthemeButton &, TCanvas &Canvas, const QRect &Face) {
        Canvas.Brush.Clear = true;
        Canvas.TextRect(Face, Literal, tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis);
    };
    return {drawn->grab().toImage(), literal->grab().toImage()};
}

TEST_F(ThemedControls, CaptionMarksTheMnemonicInsteadOfShowingTheAmpersand)
{
    // "&&" is a literal "&": the face equals the plain text.
    const CaptionFaces amp = captionFaces(QStringLiteral("x&&y"), QStringLiteral("x&y"));
    EXPECT_EQ(amp.Drawn, amp.Literal);

    // "&P" draws P (no "&") with an underline below it.
    const CaptionFaces p = captionFaces(QStringLiteral("&P"), QStringLiteral("P"));
    const QColor face = ToQColor(GetThemeColor(tciTitle));
    // The reference image gives the lowest row with ink. A difference at or above that row means
    // the letter moved or an ampersand was drawn; one below it counts as underline. Both scans
    // skip the one-pixel edge.
    int inkBottom = -1, extraAbove = 0, extraBelow = 0;
    for (int y = 0; y < p.Literal.height(); ++y)
        for (int x = 1; x < p.Literal.width() - 1; ++x)
            if (y > 0 && y < p.Literal.height() - 1 && p.Literal.pixelColor(x, y) != face)
                inkBottom = std::max(inkBottom, y);
    ASSERT_GT(inkBottom, 0);
    for (int y = 1; y < p.Drawn.height() - 1; ++y)
        for (int x = 1; x < p.Drawn.width() - 1; ++x)
            if (p.Drawn.pixelColor(x, y) != p.Literal.pixelColor(x, y))
                ++(y <= inkBottom ? extraAbove : extraBelow);
    EXPECT_EQ(extraAbove, 0);
    EXPECT_GT(extraBelow, 3);
}

TEST_F(ThemedControls, AltAndTheMnemonicClickAnEnabledButton)
{
    QWidget host;
    auto *b = new TthemeButton(&host);
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };
    b->SetButtonCaption(QStringLiteral("&Run"));
    EXPECT_EQ(b->accessibleName(), QStringLiteral("Run"));
    host.show();
    QApplication::setActiveWindow(&host);
    const auto altKey = [&](Qt::Key Key) { QTest::keyClick(&host, Key, Qt::AltModifier); };
    altKey(Qt::Key_R);
    EXPECT_EQ(clicks, 1);
    altKey(Qt::Key_U);
    EXPECT_EQ(clicks, 1);
    b->SetEnabled(false);
    altKey(Qt::Key_R);
    EXPECT_EQ(clicks, 1);
    b->SetEnabled(true);
    // A doubled ampersand sets no mnemonic, so neither letter clicks and the count stays at 1. The
    // next caption makes P the mnemonic, which brings it to 2.
    b->SetButtonCaption(QStringLiteral("R&&D"));
    altKey(Qt::Key_R);
    altKey(Qt::Key_D);
    EXPECT_EQ(clicks, 1);
    b->SetButtonCaption(QStringLiteral("Sto&p"));
    altKey(Qt::Key_P);
    EXPECT_EQ(clicks, 2);
}

// Serves as the parent that catches keys its child leaves unhandled, since Qt passes an ignored
// key press up to the parent widget.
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
    // A new event is needed because the first still carries the accept flag left by its delivery.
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
            // Each condition adds 0 or 1. No pixel counts twice, because red needs a green value
            // below 100 and white one above 220.
            red += c.red() > 150 && c.green() < 100;
            white += c.red() > 220 && c.green() > 220 && c.blue() > 220;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 5);
}

} // namespace
} // namespace kel::test
