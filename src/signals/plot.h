#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kel {

// One compiled plot sequence: a small program of 16-bit codes that decides, record by
// record, which records become points of its plot series.
//   token       below 0x4000: bits 0-7 next code; bits 8-11 the series bit for a point, 0 for a
//   skip loop back   0x4000-0x7FFF: bits 0-7 target; bits 8-10 counter counter load 0x8000-0xBFFF:
//   bits 0-10 repeat count; bits 11-13 counter jump        0xC000-0xFFFF: bits 0-7 target
struct TPlotSeq
{
    std::vector<uint16_t> codes;
    uint8_t position = 0;
    uint8_t recordKind = 0;
    uint8_t outputValue = 0;
    bool resetAtFrame = false;
    bool active = false;
    // Repeat counters by nesting level, per sequence so that two series fed the same
    // records cannot disturb each other's counts.
    std::array<uint16_t, 8> counters{};
};

using TPlotSeqs = std::vector<TPlotSeq>;

// Compiles the plot sequence texts of a signal's plot series, runs them over the signal's
// records and keeps one byte per record whose bit s marks a point of series s.
class TplotMap
{
public:
    // Code indexes are 8 bits wide.
    static constexpr int MaxCodes = 256;

    TplotMap() = default;

    void SetSequenceCount(int n);
    int SequenceCount() const { return static_cast<int>(m_sequences.size()); }
    const TPlotSeq &Sequence(int index) const { return m_sequences.at(static_cast<size_t>(index)); }

    void SetNeedsRebuild(bool flag);
    bool NeedsRebuild() const { return m_needsRebuild; }

    // Compiles Text into sequence Index. On failure the sequence marks no points and
    // ErrorText() holds the message.
    bool Compile(int Index, const QString &Text, bool ResetAtFrame, uint8_t RecordKind,
                 uint8_t OutputValue);
    QString GetExpectedTokens() const;
    const QString &ErrorText() const { return m_errorText; }

    void ResetPoints(int n);
    void Step(uint8_t RecordKind, bool FrameStart, bool Candidate);

    bool FindPoint(int Series, int &Index, uint8_t &Value);
    bool NextPoint(int &Index, uint8_t &Value) const;
    bool PrevPoint(int &Index, uint8_t &Value) const;
    int CountPoints(int Series, int &From, uint8_t &Value, int &To);

    int RecordCounter() const { return m_recordCounter; }
    int BufferSize() const { return static_cast<int>(m_points.size()); }
    bool IsPoint(int Series, int Index) const;

private:
    void execute(TPlotSeq &seq, int series);
    uint8_t currentValue() const;

    TPlotSeqs m_sequences;
    std::vector<uint8_t> m_points;
    uint8_t m_currentSeries = 0;
    uint8_t m_currentSeriesMask = 1;
    int m_recordCounter = 0;
    uint16_t m_expectedTokens = 0;
    bool m_needsRebuild = true;
    QString m_errorText;
};

} // namespace kel
