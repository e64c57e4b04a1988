/*
 * Builds a search manager for tests, together with the signals, capture, markers, link groups and
 * dialog handling it works with. SetUp connects them by plain pointers to members of the fixture,
 * and TearDown takes the connections apart before those members are destroyed. Spies take the
 * place of windows and record the notifications sent to them, which the filter at the end narrows
 * to chosen messages. A derived fixture supplies other data by overriding LoadCapture.
 */
#pragma once

#include "core/NotifyListClass.h"
#include "core/requestqueue.h"
#include "coreui/animateman.h"
#include "search/pattsrch.h"
#include "search/searchmanclass.h"
#include "signals/SignalMan.h"
#include "signals/exportfixture.h"
#include "signals/marker.h"

#include <QDialog>
#include <QMessageBox>
#include <algorithm>
#include <gtest/gtest.h>

namespace kel::test {

// Records what a notification list delivers, as (message, parameter) pairs.
struct Spy : TNotifyReceiver
{
    std::vector<std::pair<uint32_t, int64_t>> Got;
    int32_t Group = -1;
    void DispatchNotify(TMessage &Msg) override
    {
        // WParam fills the upper 32 bits and LParam the lower. The casts through uint32_t keep the
        // sign of a negative LParam out of the upper half: 1 and -1 give 0x1FFFFFFFF.
        Got.emplace_back(Msg.Msg,
                         int64_t(uint64_t(uint32_t(Msg.WParam)) << 32 | uint32_t(Msg.LParam)));
    }
    bool IsLinkable() const override { return true; }
    int32_t GetLinkGroup() const override { return Group; }
    bool IsWaveformView() const override { return true; }
};

// A manager over a Boolean "Clk" (channel 8) and a bus "Bus" (channels 0-7), with the
// markers, the four link groups and a focus tracker; message boxes are recorded.
class SearchFixture : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        ResetSignalKinds();
        ResetRequestQueue();
        for (int32_t c = 0; c < 16; ++c)
            CaptureChannelModes[c] = 0xFFFF;
        Man.CaptureData = &Capture.Data();
        // The order fixes the indexes that the tests use: Bus is signal 0 and Clk signal 1.
        Man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xFF);
        Man.AddNewSignal(QStringLiteral("Clk"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x100);
        for (int32_t n = 0; n < Man.SignalCount(); ++n)
            Man.GetSignal(n)->SetDataValid(true);
        LoadCapture();
        CaptureDataValid = true;
        for (int g = 0; g < 4; ++g)
            LinkGroups.push_back(std::make_unique<TLinkMan>());
        Markers.SetSigMan(&Man);
        Markers.Loading = false;
        Searches = std::make_unique<TSearchMan>();
        Searches->SetSigMan(&Man);
        Searches->Markers = &Markers;
        Searches->FocusMan = &Focus;
        Searches->NotifyList().Add(&Windows);
        LinkGroups[0]->Add(&Group0);
        LinkGroups[2]->Add(&Group2);
        // Modal dialogs are answered at once with mrOk instead of blocking the test. A test that
        // needs another answer sets its own runner.
        Animan.ModalRunner = [this](QDialog &D) {
            if (auto *box = qobject_cast<QMessageBox *>(&D))
                Boxes << box->text();
            return int(mrOk);
        };
        // Drops whatever the setup itself has queued, so that tests count only their own requests.
        ResetRequestQueue();
    }
    void TearDown() override
    {
        // The manager goes first, while the markers, signals and focus tracker it points to still
        // exist, and so do the members of derived fixtures, which are destroyed before those of
        // this class.
        Searches.reset();
        Markers.SetSigMan(nullptr);
        LinkGroups.clear();
        ResetRequestQueue();
        ResetSignalKinds();
        ExportTest::TearDown();
    }

    // Clk high from 100 to 200 and from 500 to 600.
    virtual void LoadCapture()
    {
        Capture.Load({{-100, 0}, {0, 0}, {100, 0x100}, {200, 0}, {500, 0x100}, {600, 0}, {900, 0}});
    }

    // A pattern search on Clk with Pattern; the manager's new index.
    int32_t clkSearch(const char *Pattern = "1")
    {
        const int32_t i = Searches->NewSearch(0, nullptr);
        auto *s = static_cast<TSearchPatt *>(Searches->GetSearch(i));
        s->AssignSignal(1);
        s->patterns.back() = QString::fromLatin1(Pattern);
        // Comes last, so that the search is evaluated with both its signal and its pattern in
        // place.
        s->Changed();
        return i;
    }

    ExportCapture Capture;
    TSigMan Man;
    TMarkers Markers;
    TFocusMan Focus;
    TAniman Animan;
    QStringList Boxes;
    Spy Windows, Group0, Group2;
    std::unique_ptr<TSearchMan> Searches;
};

// Keeps the order and the repeats of the recorded messages, so a test can check both.
inline std::vector<std::pair<uint32_t, int64_t>> only(const Spy &S,
                                                      std::initializer_list<uint32_t> Msgs)
{
    std::vector<std::pair<uint32_t, int64_t>> out;
    for (const auto &m : S.Got)
        if (std::find(Msgs.begin(), Msgs.end(), m.first) != Msgs.end())
            out.push_back(m);
    return out;
}

} // namespace kel::test
