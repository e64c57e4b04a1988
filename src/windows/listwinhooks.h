#pragma once

// Services of the layers above the window framework that the table and decoded-list windows
// use: the search manager, the main waveform view and the signal editor request. The shell
// fills them; empty members do nothing.

#include <QString>
#include <cstdint>
#include <functional>

namespace kel {

struct TListWindowHooks
{
    // TSearchMan.RunSearch over the current search (0 left, 1 right) in a link group.
    std::function<void(int32_t Direction, int32_t LinkGroup)> RunSearch;
    // A current search exists, is ready and its stored definition is applied.
    std::function<bool()> SearchReady;
    // TSearchMan.GetCurrentName.
    std::function<QString()> CurrentSearchName;
    // Gives the main waveform view the focus (used when no wave view was focused yet).
    std::function<void()> FocusMainWaveView;
};
extern TListWindowHooks ListWindowHooks;

// The hint of the search button: "Search: " + the current search's name + "(Left/Right Click)".
QString SearchHint();

} // namespace kel
