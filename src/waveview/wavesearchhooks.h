#pragma once

// What the waveform view uses of the search manager's simple-search nodes and quick-search
// pop-ups. The search library fills the hooks when it installs its manager and empties them
// when the manager goes; empty hooks mean there is no search manager. A node is the search
// library's own type: the view keeps it per row and hands it back, and never looks inside.

#include <QString>
#include <functional>

namespace kel {

class TFlyFormNM;
class TSSdata;
class TSignal;

struct TWaveSearchHooks
{
    // The node of a row: its top-level signal and its full name ("Bus", "Bus:Group",
    // "Bus:Group:2"); null when there is none.
    std::function<TSSdata *(TSignal *Root, const QString &Path)> FindSimpleSearch;
    // Closes an open quick-search pop-up and makes the one of the signal's kind (null for a
    // kind without one); the caller places it.
    std::function<TFlyFormNM *(TSignal *Signal)> OpenSimpleSearchOptions;
    // The open quick-search pop-up, null when none is open.
    std::function<TFlyFormNM *()> SimpleSearchPopup;
    // Whoever filled the hooks (the manager), so that only it empties them again.
    const void *Owner = nullptr;
};
extern TWaveSearchHooks WaveSearchHooks;

} // namespace kel
