#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace kel {

class TLADataBuff;
class TProjectInput;
class TProjectOutput;

// Field widths of the bit-packed capture records after a project's text part: the header
// lines "Cmask", "TF" and "DF".
struct TCaptureFields
{
    int64_t Cmask = 0;
    int32_t TF = 0;
    int32_t DF = 0;

    // The widths for the capture in Buffer (nullptr: none): Cmask holds the channels in use
    // and every channel high anywhere in the capture, so no captured level is lost.
    static TCaptureFields For(const TLADataBuff *Buffer, int64_t UsedChannels);
    // Any field 0: the file carries no capture.
    bool Empty() const { return Cmask == 0 || TF == 0 || DF == 0; }
    // 1 <= TF <= 64, 1 <= DF <= 64 and DF is the number of bits of Cmask.
    bool Valid() const;
    int32_t RecordBytes() const;
};

// One record of RecordBytes() bytes: Time is relative to the capture's first transition,
// State the full channel state (only the Cmask channels are kept).
void PackCaptureRecord(const TCaptureFields &Fields, uint64_t Time, int64_t State, uint8_t *Out);
void UnpackCaptureRecord(const TCaptureFields &Fields, const uint8_t *In, uint64_t &Time,
                         int64_t &State);

// Off, a restore splits packed records one at a time where it would take four at a time with
// vector instructions (tests compare both).
extern bool CaptureVectorSplit;

// Records between two progress calls of the embed and restore loops.
constexpr int64_t CaptureProgressRecords = 1048576;
// Called with the records done and the total; false cancels.
using TCaptureProgress = std::function<bool(int64_t Done, int64_t Total)>;

// Writes every transition of Buffer (nullptr: none) as packed records. False when the
// progress cancelled it; the file is then incomplete and must not be kept.
bool EmbedCapture(TProjectOutput &Out, const TLADataBuff *Buffer, const TCaptureFields &Fields,
                  const TCaptureProgress &Progress = {});

enum class TCaptureRestore
{
    Restored,  // the store holds the file's capture
    None,      // the file carries none; the store is empty
    Refused,   // damaged capture; the store is empty and Error tells why
    Cancelled, // the store holds the records read before the cancel
};

// The capture layouts of the project formats.
enum class TCaptureLayout
{
    Packed,       // formats 4 to 6
    Word18,       // formats 1 and 2: one 64-bit word, state in bits 0..17, time above
    TimeAndState, // format 3: two 64-bit words
};

// Reads Count records (the "SampleCount" of the file, within the store's capacity) into
// Buffer and finishes it on Trigger. The records are checked before the store is touched:
// widths, the bytes left and ascending times. Empty fields give None only as the writer
// leaves them (Cmask and DF 0, or TF 0 with DF the bits of Cmask); otherwise Refused.
TCaptureRestore RestoreCapture(TProjectInput &In, TLADataBuff &Buffer, TCaptureLayout Layout,
                               const TCaptureFields &Fields, int32_t Count, int32_t Trigger,
                               QString &Error, const TCaptureProgress &Progress = {});

} // namespace kel
