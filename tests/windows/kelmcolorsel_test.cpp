/*
 * Exercises the colour picker through colour values and pixel positions: which colour the map and
 * the grey strip hold at a point, and which point Locate finds for a colour. A colour chosen by a
 * click or by SetInitialColor shows up in the markers, the value labels and OnColorChange, whose
 * calls the fixture collects in reported and tags. The expected numbers hang on the map's size and
 * rounding, so a change to either shifts positions and match choices together.
 */
#include "windows/kelmcolorsel.h"

#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace kel {
namespace {

constexpr TColor Rgb(uint8_t R, uint8_t G, uint8_t B)
{
    return RGBColor(R, G, B);
}

class ColorPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Themes are global state. They are reset before the picker is built and again after it is
        // gone, so that a custom colour set in one test does not reach the next.
        ResetThemes();
        CreateThemeBitmaps();
        picker = std::make_unique<Tkelmcolor>(nullptr);
        // An arbitrary number; the callback has to hand it back with the colour.
        picker->Tag = 7;
        picker->OnColorChange = [this](TColor C, int32_t T) {
            reported.push_back(C);
            tags.push_back(T);
        };
    }
    void TearDown() override
    {
        // The callback writes to reported and tags, which are declared after picker and so
        // destroyed before it. Releasing the picker here means it cannot outlive them.
        picker.reset();
        ResetThemes();
    }
    static void Click(QWidget *W, QPoint At = {-1, -1})
    {
        // (-1, -1) lies outside the widget, so it can stand for "the centre" without hiding a real
        // target.
        if (At == QPoint(-1, -1))
            At = W->rect().center();
        QTest::mouseClick(W, Qt::LeftButton, {}, At);
    }
    QString Values(const std::array<QLabel *, 3> &L) const
    {
        return L[0]->text() + "," + L[1]->text() + "," + L[2]->text();
    }

    std::unique_ptr<Tkelmcolor> picker;
    std::vector<TColor> reported;
    std::vector<int32_t> tags;
};

TEST_F(ColorPicker, MapBandsAndGreyStripHoldTheirRamps)
{
    struct Case
    {
        int X, Y;
        TColor Expected;
    };
    // Band 1 (red) 0..170, band 2 (green) 170..340, band 3 (blue) 341..511; complementary
    // colour at the top left of a band, black at the bottom left, the primary at the bottom right.
    const Case map[] = {
        {0, 0, Rgb(0, 255, 255)},   {1, 1, Rgb(2, 253, 253)},     {0, 169, Rgb(0, 0, 0)},
        {169, 169, Rgb(254, 0, 0)}, {133, 149, Rgb(200, 30, 30)}, {133, 150, Rgb(200, 29, 29)},
        {170, 0, Rgb(255, 0, 255)}, {340, 169, Rgb(0, 254, 0)},   {341, 0, Rgb(255, 255, 0)},
        {511, 169, Rgb(0, 0, 254)},
    };
    for (const Case &c : map)
        EXPECT_EQ(picker->MapColorAt({c.X, c.Y}), c.Expected) << c.X << "," << c.Y;
    const TColor frame = GetThemeColor(tciFrame);
    // Just outside the 512 x 170 map the answer is the frame colour, not an error.
    EXPECT_EQ(picker->MapColorAt({-1, 0}), frame);
    EXPECT_EQ(picker->MapColorAt({512, 0}), frame);
    EXPECT_EQ(picker->MapColorAt({0, 170}), frame);

    // The strip runs from black in column 0 to white in column 184. The row has no influence,
    // hence the mixed y values.
    const Case grey[] = {{0, 0, Rgb(0, 0, 0)},
                         {72, 24, Rgb(100, 100, 100)},
                         {92, 12, Rgb(127, 127, 127)},
                         {184, 0, Rgb(255, 255, 255)}};
    for (const Case &c : grey)
        EXPECT_EQ(picker->GreyColorAt({c.X, c.Y}), c.Expected) << c.X;
    EXPECT_EQ(picker->GreyColorAt({185, 0}), frame);
}

TEST_F(ColorPicker, ChannelRulesPickTheBand)
{
    struct Case
    {
        int R, G, B, Pair, Dominant;
    };
    // Pair 0 is green and blue, 1 blue and red, 2 red and green; -1 means no single smallest
    // difference. The first row has differences of 46, 67 and 113, so pair 0. Dominant numbers
    // red, green and blue 0, 1, 2 but is not simply the largest: there red is 133, yet blue is
    // returned because it exceeds green.
    const Case cases[] = {
        {133, 20, 66, 0, 2}, // green and blue closest; blue above green
        {133, 66, 20, 0, 0}, // red dominant
        {66, 133, 20, 1, 1}, // blue and red closest
        {20, 66, 133, 2, 2}, // red and green closest
        {50, 50, 50, -1, 0}, // no pair strictly closer
        {10, 10, 200, 2, 2}, // red and green equal
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.R << "," << c.G << "," << c.B);
        EXPECT_EQ(ClosestChannelPair(c.R, c.G, c.B), c.Pair);
        EXPECT_EQ(DominantChannel(c.R, c.G, c.B), c.Dominant);
    }
}

TEST_F(ColorPicker, LocateFindsExactNearAndGreyColours)
{
    struct Case
    {
        const char *Name;
        TColor Color, Result;
        QPoint Map, Grey;
        bool ChoicesShown;
    };
    // A marker at (-1, -1) means none is set. In band 3 the column for 200 is 341 + 133 = 474, the
    // same offset as in band 1. In the last case column 407 is 66 into the band, which gives blue
    // 99, and row 94 gives 113 for red and green.
    const Case cases[] = {
        {"two equal channels: exact in band 1",
         Rgb(200, 30, 30),
         Rgb(200, 30, 30),
         {133, 149},
         {-1, -1},
         false},
        {"exact in band 3", Rgb(63, 63, 200), Rgb(63, 63, 200), {474, 127}, {-1, -1}, false},
        {"grey: near in the map, exact on the strip",
         Rgb(100, 100, 100),
         Rgb(100, 100, 100),
         {409, 104},
         {72, 12},
         false},
        {"three channels, no hit: choice 2",
         Rgb(200, 30, 100),
         Rgb(113, 113, 99),
         {407, 94},
         {-1, -1},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(picker->Locate(c.Color, false), c.Result);
        EXPECT_EQ(picker->MapMarker(), c.Map);
        EXPECT_EQ(picker->GreyMarker(), c.Grey);
        EXPECT_EQ(picker->MatchChoicesShown(), c.ChoicesShown);
    }
    // Relies on the last case above being the one without a hit, as it leaves its two choices
    // behind.
    EXPECT_EQ(picker->MatchChoice1(), Rgb(200, 63, 63));
    EXPECT_EQ(picker->MatchChoice2(), Rgb(113, 113, 99));
    // Locating only moves the markers: the choices stay.
    EXPECT_EQ(picker->Locate(Rgb(200, 30, 30), true), Rgb(200, 30, 30));
    EXPECT_EQ(picker->MatchChoice2(), Rgb(113, 113, 99));
    EXPECT_TRUE(picker->MatchChoicesShown());
    // None of these searches reaches OnColorChange; a colour is reported when it is chosen.
    EXPECT_TRUE(reported.empty());
}

TEST_F(ColorPicker, OpeningKeepsTheCallersColourAndReportsItOnce)
{
    // The top byte is dropped before the colour is stored. The map has no exact hit for this
    // colour, yet opening must not replace it: the marker goes to match choice 2 while NewColor
    // stays as given.
    picker->SetInitialColor(0xFF000000 | Rgb(200, 30, 100));
    EXPECT_EQ(picker->OldColor(), Rgb(200, 30, 100));
    EXPECT_EQ(picker->NewColor(), Rgb(200, 30, 100));
    EXPECT_EQ(picker->PreviewColor(), Rgb(200, 30, 100));
    EXPECT_EQ(reported, std::vector<TColor>{Rgb(200, 30, 100)});
    EXPECT_EQ(tags, std::vector<int32_t>{7});
    EXPECT_TRUE(picker->MatchChoicesShown());
    EXPECT_EQ(picker->MapMarker(), QPoint(407, 94));
    EXPECT_EQ(Values(picker->OldValues), "200,30,100");
    EXPECT_EQ(Values(picker->NewValues), "200,30,100");
}

TEST_F(ColorPicker, ClicksChooseTheNewColour)
{
    // Gives the grid's theme box a colour without an exact hit in the map, which the snapping step
    // further down needs.
    SetCustomThemeColor(tciGrid, Rgb(200, 30, 100));
    SelectTheme(0, false);
    picker->SetInitialColor(Rgb(10, 20, 30));
    picker->show();
    // Drops the report made by SetInitialColor, so that the count at the end covers the clicks
    // alone.
    reported.clear();

    Click(picker->colorwheel, {133, 149});
    EXPECT_EQ(picker->NewColor(), Rgb(200, 30, 30));
    EXPECT_EQ(picker->MapMarker(), QPoint(133, 149));
    EXPECT_EQ(Values(picker->NewValues), "200,30,30");

    Click(picker->Graybox, {92, 5});
    EXPECT_EQ(picker->NewColor(), Rgb(127, 127, 127));
    EXPECT_EQ(picker->GreyMarker(), QPoint(92, 5));
    // A click on the strip takes the marker off the map, unlike Locate with a grey, which sets
    // both.
    EXPECT_EQ(picker->MapMarker(), QPoint(-1, -1));

    // A theme colour snaps to the map: no hit gives match choice 2 and shows both choices.
    Click(picker->themebox[tciGrid]);
    EXPECT_EQ(picker->NewColor(), Rgb(113, 113, 99));
    EXPECT_TRUE(picker->MatchChoicesShown());
    // Choice 1 is itself a map colour, so the marker can sit right on it: column 133 for 200, row
    // 127 for 63.
    Click(picker->mismatchbox1);
    EXPECT_EQ(picker->NewColor(), Rgb(200, 63, 63));
    EXPECT_EQ(picker->MapMarker(), QPoint(133, 127));

    // "Copy to New Color" and "Reset to Old Color" both take the old colour back.
    for (QWidget *box :
         {static_cast<QWidget *>(picker->oldbox), static_cast<QWidget *>(picker->selectedbox)}) {
        // Moves the new colour away first; otherwise the second box could pass without doing
        // anything.
        Click(picker->colorwheel, {0, 0});
        Click(box);
        EXPECT_EQ(picker->NewColor(), Rgb(10, 20, 30));
        EXPECT_EQ(picker->OldColor(), Rgb(10, 20, 30));
    }
    // Four clicks before the loop and two in each of its two rounds, with one report per click.
    EXPECT_EQ(reported.size(), 8u);
    EXPECT_EQ(reported.back(), Rgb(10, 20, 30));

    // Hovering previews without choosing.
    QTest::mouseMove(picker->colorwheel, {169, 169});
    EXPECT_EQ(picker->PreviewColor(), Rgb(254, 0, 0));
    EXPECT_EQ(Values(picker->PreviewValues), "254,0,0");
    EXPECT_EQ(picker->NewColor(), Rgb(10, 20, 30));
}

TEST_F(ColorPicker, ButtonsAndEscapeCloseWithTheirResult)
{
    struct Case
    {
        const char *Name;
        int Expected;
    };
    const Case cases[] = {{"OK", QDialog::Accepted},
                          {"Cancel", QDialog::Rejected},
                          {"close", QDialog::Rejected},
                          {"Escape", QDialog::Rejected}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The dialog is reused, so a result left by the previous case could satisfy the check. -1
        // is neither Accepted nor Rejected.
        picker->setResult(-1);
        picker->show();
        const QString name = QLatin1String(c.Name);
        if (name == "OK")
            Click(picker->Bokclose);
        else if (name == "Cancel")
            Click(picker->BCancel);
        else if (name == "close")
            Click(picker->Bclose);
        else
            QTest::keyClick(picker->colorwheel, Qt::Key_Escape);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(picker->result(), c.Expected);
    }
}

TEST_F(ColorPicker, DragOnAFreeAreaMovesTheForm)
{
    picker->move(100, 100);
    picker->show();
    QWidget *title = picker->TitleText;
    const QPoint start = title->mapToGlobal(QPoint(5, 5));
    // Takes global points and converts them at each send, because the title moves with the form
    // and a fixed local point would drift on screen.
    const auto send = [&](QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
        QMouseEvent e(Type, title->mapFromGlobal(Global), Global,
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, {});
        QApplication::sendEvent(title, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(30, 12), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(30, 12), Qt::NoButton);
    // The form follows the pointer's offset exactly: 100 + 30 and 100 + 12.
    EXPECT_EQ(picker->pos(), QPoint(130, 112));
    // Moving without the button moves nothing.
    send(QEvent::MouseMove, start + QPoint(60, 40), Qt::NoButton);
    EXPECT_EQ(picker->pos(), QPoint(130, 112));
}

} // namespace
} // namespace kel
