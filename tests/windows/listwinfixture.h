/*
 * Gives list-window tests a small known capture with two signals, a signal manager and a marker
 * list. SetUp resets the shared signal, channel and scale settings, loads the capture, and then
 * adds the signals, which read it while being added. A test creates its window and passes it to
 * wire, which connects it to these members. The window holds pointers to them, so it must not
 * outlive the fixture.
 */
#pragma once

#include "windowfixture.h"

#include "core/capturebuilder.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/signaltypes.h"

#include <QImage>

namespace kel::test {

// A capture of 0..100 ticks with an entry every 10 ticks: "clk" (channel 0) toggles at every
// entry, the bus "cnt" (channels 1..8) counts every second entry.
class ListWindowFixture : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ResetSignalKinds();
        ResetChannelModes();
        ResetCaptureScale();
        SamplePeriod = 1;
        std::vector<int64_t> times, states;
        for (int64_t i = 0; i <= 10; ++i) {
            times.push_back(i * 10);
            // Bit 0 is i's lowest bit and the bits above hold i / 2, so the state equals i: entry
            // 7 at tick 70 has clk = 1 and cnt = 3.
            states.push_back((i & 1) | ((i / 2) << 1));
        }
        builder.Load(times, states);
        man.CaptureData = &builder.Data();
        addSignal("clk", SIGTYPE_BOOLEAN, 0x1);
        addSignal("cnt", SIGTYPE_BUS, 0x1FE);
        markers.SetSigMan(&man);
        markers.Loading = false;
    }
    void TearDown() override
    {
        markers.SetSigMan(nullptr);
        ResetCaptureScale();
        WindowFixture::TearDown();
    }
    TSignal *addSignal(const char *Name, uint8_t Type, int64_t Mask)
    {
        man.AddNewSignal(QString::fromLatin1(Name), true, QString(), Type, true, false, Mask);
        TSignal *s = man.GetSignal(man.SignalCount() - 1);
        s->Color = 0x0000FF00;
        s->BgColor = 0x00402010;
        s->SetDataValid(true);
        s->ProcessCapture();
        s->UpdateStatus();
        return s;
    }
    template <class T> void wire(T &W)
    {
        W.SetFocusMan(focus.get());
        W.SetSigMan(&man);
        W.markerlist = &markers;
    }
    static QRgb rgb(TColor C) { return ToQColor(C).rgb(); }

    // Declared before man, which points into its data, so it is destroyed after man.
    CaptureBuilder builder;
    TSigMan man;
    TMarkers markers;
};

} // namespace kel::test
