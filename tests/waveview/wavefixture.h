#pragma once

#include "core/capturebuilder.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/signaltypes.h"
#include "waveview/wavepaint.h"
#include "waveview/waveviewmodel.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kel::test {

// The program-wide values the view and its signals read, at their start-up values, with one
// tick per sample.
inline void ResetWaveGlobals()
{
    ResetChannelModes();
    ResetShellGlobals();
    ResetRequestQueue();
    ResetSignalKinds();
    ResetCaptureScale();
    ResetThemes();
    SamplePeriod = 1;
}

// A capture from -3000 to +3000 ticks: a clock on channel 0 toggling every 100 ticks and a
// counter on channels 1-4; a Boolean signal "clk", a bus "count" and a disabled "off"; a
// view 1269 pixels wide whose waveform column is 1000 pixels over 10,000 ticks (centre 0).
class WaveViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetWaveGlobals();
        std::vector<int64_t> times, states;
        for (int64_t t = -3000, i = 0; t <= 3000; t += 100, ++i) {
            times.push_back(t);
            states.push_back((i & 1) | ((i / 2 % 16) << 1));
        }
        builder.Load(times, states);
        CaptureDataValid = true;
        HardwareReady = true;
        man.CaptureData = &builder.Data();
        man.AddNewSignal(QStringLiteral("clk"), true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        man.AddNewSignal(QStringLiteral("count"), true, QString(), SIGTYPE_BUS, true, false, 0x1E);
        man.AddNewSignal(QStringLiteral("off"), false, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x20);
        for (int32_t i = 0; i < man.SignalCount(); ++i) {
            TSignal *s = man.GetSignal(i);
            s->Color = 0x0000FF00; // green
            s->BgColor = 0x00402010;
            s->SetDataValid(true);
            s->ProcessCapture();
            s->UpdateStatus();
        }
        markers.SetSigMan(&man);
        model.Name = QStringLiteral("Wavegrid3");
        model.Attach(&man, man.AddSignalList(&model));
        model.Markers = &markers;
        model.Store = &builder.Data();
        model.Axis.Columns = DefaultWaveColumns(1269);
        model.Axis.AreaWidth = 1269;
        model.AddAllSignals();
        model.Axis.SetZoomIndex(9);
        model.Axis.RecalcTimeAxis(false);
        model.Axis.CenterPixel = model.Axis.CenterGridX();
        model.Axis.RecalcTimeAxis(false);
    }
    void TearDown() override
    {
        ResetCaptureScale();
        ResetShellGlobals();
    }
    QImage render()
    {
        QImage image(1269, WaveHeaderHeight + 3 * model.DefaultRowHeight, QImage::Format_RGB32);
        painter.Render(image);
        return image;
    }
    // x of a time in the drawing area.
    int x(int64_t Time) { return model.Axis.WaveLeft + model.Axis.PixelOfTime(Time); }
    int rowTop(int Row) const { return WaveHeaderHeight + Row * model.DefaultRowHeight; }
    static QRgb rgb(TColor C) { return ToQColor(C).rgb(); }

    CaptureBuilder builder;
    TSigMan man;
    TMarkers markers;
    TWaveViewModel model;
    TWaveViewPainter painter{model};
};

} // namespace kel::test
