#pragma once

// The trigger logic of the simulated analysers: the trigger units of a configuration word list
// (eight match units, eight product terms, four sequencers, the gate and the final sum, 421
// words in the third generation's layout) evaluated sample by sample.
//
// How the simulator reads the truth tables (the logic image fixes the real meaning):
//   match unit  per group of four channels the first and last words are tables over two
//               channels, index (c+1 now, c+1 before, c now, c before) as bits 3 to 0; the
//               middle word is a table over the four channels' current nibble. The unit is
//               true when every table of every group is true, or when a middle table is true
//               and every table of the groups above it is; the kind word 0x0007 inverts it.
//               It then has to hold for count A samples (a count of 0 counts as 1).
//   product     the two tables over the match outputs 7-4 and 3-0, both true.
//   sum         the two OR tables over the product outputs 7-4 and 3-0, either true.
//   sequencer   state 0 starts; a step counts the samples on which one of its product terms is
//               true and moves on at its count; after the last step the state fires the
//               trigger (mode 1) or hands over to the next state (mode 2).
// The trigger fires when the sum or a sequencer does.
//
// The simulated analysers read the downloaded trigger units and put the trigger on the first sample
// from the middle on where they fire, when TriggerFromConfig is set (the simulated program sets it;
// driver tests keep the fixed middle).

#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

constexpr size_t SimTriggerWords = 421;

class TSimTrigger
{
public:
    // Reads the units from Words at Offset; false (and never firing) when they are missing.
    bool Load(const std::vector<uint16_t> &Words, size_t Offset);
    // Starts over with the channels in state Before.
    void Restart(uint64_t Before);
    // Takes the next sample; true when the trigger fires on it.
    bool Step(uint64_t Sample);
    bool Loaded() const { return m_loaded; }

private:
    struct TMatch
    {
        uint16_t First[9] = {}, Middle[9] = {}, Last[9] = {};
        bool Inverted = false;
        uint32_t Count = 1;
        uint32_t Run = 0;
    };
    struct TSeq
    {
        uint8_t Mode = 0;
        uint8_t Steps = 0;
        uint32_t Counts[4] = {};
        uint16_t Inputs[4] = {}; // product terms per step
    };
    bool match(TMatch &M, uint64_t Now);

    bool m_loaded = false;
    TMatch m_match[8];
    uint16_t m_prod[8][2] = {};
    TSeq m_seq[4];
    uint16_t m_sum[2] = {};
    uint64_t m_before = 0;
    int m_state = 0, m_step = 0;
    uint32_t m_counted = 0;
};

// The first sample N in [From, To) on which the configuration fires, the channels reading
// Stimulus(N); the logic starts at From with the state of sample From - 1. -1 when it never
// fires (or the words hold no trigger units).
int64_t SimFirstTrigger(const std::vector<uint16_t> &Words, size_t Offset, int64_t From, int64_t To,
                        const std::function<uint64_t(int64_t)> &Stimulus);

} // namespace kel
