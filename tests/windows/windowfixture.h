/*
 * Shared base for window tests: the fixture rebuilds the global state that windows work with, and
 * the two window classes record the calls they receive so that a test can inspect them afterwards.
 * Windows come from makeWindow(), and since the test owns them as locals they are gone before
 * TearDown() takes the globals apart.
 */
#pragma once

#include "core/NotifyListClass.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "windows/kmdockwin.h"
#include "windows/kmvlinewin.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kel::test {

// Link groups, a focus tracker, clean globals and an environment that counts as active.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellGlobals();
        ResetRequestQueue();
        ResetThemes();
        LinkGroups.clear();
        for (int i = 0; i < 4; ++i)
            LinkGroups.push_back(std::make_unique<TLinkMan>());
        CaptureDataValid = true;
        focus = std::make_unique<TFocusMan>();
        // These replace the real activity checks, so results do not depend on which window the
        // desktop has in front.
        WindowEnvironment.ApplicationActive = [] { return true; };
        WindowEnvironment.WindowActive = [](const Tbasekmform &) { return true; };
    }
    void TearDown() override
    {
        WindowEnvironment = {};
        DockLink = {};
        LinkGroups.clear();
        focus.reset();
        ResetShellGlobals();
        ResetRequestQueue();
    }
    // Requests of one code waiting in the queue.
    static int pending(uint8_t Code)
    {
        int n = 0;
        for (const TRequerecord &r : RequestRing)
            if (r.Code == Code)
                ++n;
        return n;
    }

    std::unique_ptr<TFocusMan> focus;
};

// Records what the routing passes on.
class SpyWindow : public Tbasekmform
{
public:
    using Tbasekmform::Tbasekmform;
    void DoCommand(int32_t Command) override { commands.push_back(Command); }
    void HandleNotify(TMessage &Msg) override
    {
        // Stored before the base class runs, because it gets the message by reference and could
        // change it.
        received.push_back(Msg);
        Tbasekmform::HandleNotify(Msg);
    }
    void ApplyColorScheme() override
    {
        ++schemes;
        Tbasekmform::ApplyColorScheme();
    }
    // Keeps only the message number and does not call the base class, unlike HandleNotify.
    void OtherMessage(TMessage &Msg) override { others.push_back(Msg.Msg); }
    void InvalidateView() override { ++invalidations; }

    std::vector<TMessage> received;
    std::vector<uint32_t> others;
    std::vector<int32_t> commands;
    int schemes = 0;
    int invalidations = 0;
};

// A grid that records its painter calls.
class RecordingGrid : public Tkmvlineform
{
public:
    using Tkmvlineform::Tkmvlineform;
    struct Call
    {
        int32_t line, col, row;
        QRect rect;
    };
    void DoCommand(int32_t) override {}
    void PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t State,
                   int32_t Row) override
    {
        cells.push_back({Line, Col, Row, Rect});
        // throwAt counts from zero: with 2, two cells are painted and the third is recorded but
        // throws before the base class paints it. The default of -1 never throws.
        if (throwAt >= 0 && static_cast<int>(cells.size()) == throwAt + 1)
            throw std::runtime_error("painter failed");
        Tkmvlineform::PaintCell(Line, Col, Canvas, Rect, State, Row);
    }
    void PaintLine(int32_t Line, int32_t Row, QPainter &Canvas, QRect &Rect) override
    {
        // A whole line has no column, so -1 is stored.
        lines.push_back({Line, -1, Row, Rect});
        Tkmvlineform::PaintLine(Line, Row, Canvas, Rect);
    }
    void GridMouseUp(QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) override
    {
        ++mouseUps;
    }
    std::vector<Call> cells, lines;
    int throwAt = -1;
    int mouseUps = 0;
};

template <class T> std::unique_ptr<T> makeWindow(int W = 406, int H = 451)
{
    std::unique_ptr<T> w(Tbasekmform::Create<T>());
    // The unique_ptr owns the window; if closing it also deleted it, the pointer would delete it a
    // second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(W, H);
    return w;
}

} // namespace kel::test
