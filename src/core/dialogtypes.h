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

} // namespace kel
