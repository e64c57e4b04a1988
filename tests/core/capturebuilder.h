#pragma once

#include "core/LAData.h"

#include <random>
#include <vector>

namespace kel::test {

// A finished capture of given entries in a small store (250,000 entries at most unless a
// larger block size is given), as the queries see it after an upload.
class CaptureBuilder
{
public:
    explicit CaptureBuilder(uint64_t BlockBytes = 2000000)
        : m_data(BlockBytes), m_buff(*m_data.CreateBuffer(DeviceIdKMCFirst))
    {}

    // Capacity defaults to the entry count (raised to the 512 minimum by the store).
    TLADataBuff &Load(const std::vector<int64_t> &Times, const std::vector<int64_t> &States,
                      int32_t Capacity = 0)
    {
        m_buff.SetCapacity(Capacity > 0 ? Capacity : int64_t(Times.size()));
        m_buff.Clear();
        for (size_t i = 0; i < Times.size(); ++i)
            m_buff.Append(Times[i], States[i]);
        // Times are taken as they are: the trigger sits on the entry at time 0, if any.
        int32_t trigger = 0;
        for (size_t i = 0; i < Times.size(); ++i)
            if (Times[i] == 0)
                trigger = int32_t(i);
        m_buff.FinishCapture(trigger, int32_t(Times.size()));
        return m_buff;
    }

    TLADataBuff &Buffer() { return m_buff; }
    TLAData &Data() { return m_data; }

private:
    TLAData m_data;
    TLADataBuff &m_buff;
};

// Random non-decreasing times (some equal) and states over a few channels.
inline void RandomCapture(std::mt19937_64 &Rng, int32_t N, int Channels,
                          std::vector<int64_t> &Times, std::vector<int64_t> &States)
{
    Times.resize(size_t(N));
    States.resize(size_t(N));
    int64_t t = -int64_t(Rng() % 1000);
    const int64_t channelMask = (int64_t(1) << Channels) - 1;
    for (int32_t i = 0; i < N; ++i) {
        t += int64_t(Rng() % 8 == 0 ? 0 : 1 + Rng() % 20);
        Times[size_t(i)] = t;
        // Long stretches of one state, so runs span many entries and scan chunks.
        States[size_t(i)] =
            (i > 0 && Rng() % 4 != 0) ? States[size_t(i - 1)] : int64_t(Rng()) & channelMask;
    }
}

} // namespace kel::test
