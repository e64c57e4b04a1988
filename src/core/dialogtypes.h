#pragma once

#include <cstdint>

namespace kel {

// Modal results of dialogs run through the status-window service.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Type of a standard message dialog (caption and icon).
enum TMsgDlgType : uint8_t
{
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4,
};

// Buttons of a standard message dialog, as a set of bits.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;
constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
constexpr TMsgDlgButtons mbHelp = 1u << 10;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Kinds of status windows (TAniman::Open, TFolderStatusHook::Open).
enum TStatusKind : uint8_t
{
    skSpinner = 0,
    skBar = 1,
    skBarCancel = 2, // bar with a Cancel button
    skModalHost = 3, // host of a modal dialog (TAniman::ShowModal); not opened by kind
    skWait = 4,
    skCaptureStatus = 5,
    skLoadStatus = 6, // project load and save
};

// Texts of a status window (TAniman::SetText). A window ignores the codes it has no part for;
// spinner, bar and wait windows show any code on their one line.
enum TStatusText : uint8_t
{
    stLine = 0,         // the one line of a spinner, bar or wait window
    stTitle = 1,        // capture status: not shown
    stMessage = 2,      // bar with Cancel: message line; load status: title message
    stDetail = 3,       // bar with Cancel: second line; load status: title detail
    stSaveCaption = 13, // capture and load status: save panel caption (shows the panel)
    stSaveStatus = 14,
    stInfoLine = 15,
};

// Values of a status window (TAniman::SetValue), under the same rule.
enum TStatusValue : uint8_t
{
    svPosition = 0,       // the one value of a spinner, bar or wait window
    svReset = 1,          // capture and load status: back to the opening state
    svBufferPercent = 4,  // capture status
    svTransitions = 5,    // capture status: transitions or bytes
    svSampleEstimate = 6, // capture status: a negative value stops the estimate
    svFinalSamples = 7,   // capture status: the captured span; load status: bar hidden
    svBarHide = 8,        // load status: bar hidden
    svBarStart = 9,       // load status: bar shown, Value = maximum
    svBarPosition = 10,   // load status
    svSaveStart = 11,     // capture and load status: save bar, Value = maximum
    svSavePosition = 12,
    svBufferLabels = 19, // capture status: buffer labels from the aoStream* bits of Value
};

} // namespace kel
