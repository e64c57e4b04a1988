#include "wavefixture.h"

#include "core/channelmodes.h"
#include "signals/sigman.h"
#include "signals/signallist.h"

namespace kel {
namespace {

// Column lefts of the fixture's view: handle, name, trigger, value, measurement, waveform.
constexpr int ColLeft[] = {0, 22, 142, 162, 242, 266};

class WaveCellsTest : public test::WaveViewFixture
{
protected:
    QRgb pixel(const QImage &Image, int Col, int Dx, int Y) const
    {
        return Image.pixel(ColLeft[Col] + Dx, Y);
    }
};

TEST_F(WaveCellsTest, RowDragNeverDropsBetweenASignalAndItsChildRows)
{
    CaptureChannelModes.fill(kAnyChannelMode);
    model.ToggleExpand(1); // rows: clk, count, its four child rows, off
    ASSERT_EQ(model.Signals()->Count(), 7);
    const struct
    {
        int dragged, mouse, drop; // grid rows
    } cases[] = {
        {1, 2, 6},  // down onto an expanded bus: after its child rows
        {1, 4, 6},  // down onto a child row: after the run
        {1, 7, 7},  // down onto a plain row
        {7, 4, 2},  // up onto a child row: its bus
        {7, 1, 1},  // up onto a plain row
        {2, 3, 7},  // the bus onto its own child row: past the next row's run
        {2, 20, 2}, // below the rows: where it was
    };
    for (const auto &c : cases)
        EXPECT_EQ(model.RowDropTarget(c.dragged, c.mouse), c.drop) << c.dragged << " " << c.mouse;
    // With the bus's child rows last, dropping it onto them leaves it where it is.
    model.Signals()->DeleteRow(6);
    EXPECT_EQ(model.RowDropTarget(2, 4), 2);
}

TEST_F(WaveCellsTest, HelpButtonsAndTheSimpleTriggerButton)
{
    QImage image = render();
    const QRgb title = rgb(GetThemeColor(tciTitle));
    EXPECT_EQ(pixel(image, 0, 4, 4), title);                    // the keyboard-help button
    EXPECT_EQ(pixel(image, 0, 4, WaveHeaderHeight - 4), title); // the mouse-help button
    model.HotItem = 22;
    model.HotItemRow = 0;
    image = render();
    EXPECT_NE(pixel(image, 0, 4, 4), title); // hot: not filled
    EXPECT_EQ(pixel(image, 0, 4, WaveHeaderHeight - 4), title);

    // The condition button only in the simple trigger mode.
    const int y = rowTop(0) + 10;
    const QRgb bg = rgb(0x00402010);
    EXPECT_EQ(pixel(render(), 2, 10, y), bg);
    man.TriggerMode = TRIGMODE_SIMPLE;
    EXPECT_NE(pixel(render(), 2, 10, y), bg);
}

TEST_F(WaveCellsTest, RowDragMarks)
{
    model.RowDragActive = true;
    model.RowDragFrom = 1;
    model.RowDragTo = 3;
    const QImage image = render();
    EXPECT_EQ(pixel(image, 0, 3, rowTop(0) + 3), rgb(RGBColor(192, 192, 192)));
    const int bottom = rowTop(3) - 1;
    EXPECT_EQ(pixel(image, 0, 1, bottom - 4), rgb(RGBColor(192, 207, 233)));
    EXPECT_NE(pixel(image, 0, 1, rowTop(2) + 1), rgb(RGBColor(192, 207, 233)));
    EXPECT_EQ(pixel(image, 1, 60, bottom - 1), rgb(clBlue)); // the insertion line
}

TEST_F(WaveCellsTest, ValueTexts)
{
    QString upper;
    model.Axis.SetCenterTime(-2950); // the clock is high from -2900
    EXPECT_EQ(painter.ValueText(0, upper), QStringLiteral("0"));
    EXPECT_TRUE(upper.isEmpty());
    model.ColumnValueSource = 1; // the active marker, here the trigger: no time
    EXPECT_EQ(painter.ValueText(0, upper), QStringLiteral("?"));
    model.ColumnValueSource = 0;
    TSignal *bus = model.Signals()->GetSignal(1);
    bus->ShowAsPlot = true;
    painter.ValueText(1, upper);
    EXPECT_EQ(upper, bus->PlotSeries[0].name); // a plot shows its series name above the value
    // A row whose series was switched off shows the first enabled one after a paint.
    for (size_t i = 0; i < bus->PlotSeries.size(); ++i)
        bus->PlotSeries[i].enabled = i == 1;
    model.RowData(1)->Plotndx = 3;
    render();
    EXPECT_EQ(model.RowData(1)->Plotndx, 1);
}

TEST_F(WaveCellsTest, QuickMeasurementOverTheRows)
{
    TMarker *trigger = markers.GetMarker(0);
    trigger->color = 0x00FF00FF;
    trigger->complementColor = 0x00000000;
    TQuickMeasureData &q = model.Quick;
    q.Shown = true;
    q.Row1 = 1;
    q.Row2 = 2;
    q.Snapped1 = -2000;
    q.Snapped2 = 1000;
    const QImage image = render();
    EXPECT_EQ(q.X1, x(-2000));
    const QRgb ink = rgb(0x00FF00FF);
    int dots = 0;
    for (int py = rowTop(2); py < rowTop(3); ++py)
        dots += image.pixel(x(1000), py) == ink ? 1 : 0;
    EXPECT_GT(dots, 5); // the dotted lines run through the other rows too
    // The label box in the last row, the arrows at both ends there.
    EXPECT_EQ(image.pixel(x(-500), rowTop(1) + 3), ink);
    EXPECT_EQ(image.pixel(x(1000) + 2, rowTop(1) + 8), ink);
    EXPECT_NE(image.pixel(x(1000) + 2, rowTop(0) + 8), ink); // the first row: its own end only
}

} // namespace
} // namespace kel
