#pragma once

// The fifth generation's two models as data: hardware ids, names and the geometry of their
// modes, with the description lines of a mode. The model classes build on these.
//
// Notes on this unit:
//
// acquisition/kmemodes.h holds the two fifth-generation models as data (ids, names, mode geometry,
// mode flags, logic image index) with their description lines, which the model classes use.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kel {

constexpr uint32_t KME18Id = 0x5A3C1009;
constexpr uint32_t KME09Id = 0x5A3C1008;

struct TKmeMode
{
    QString Name;
    uint8_t Pods = 0;
    uint8_t ChannelsPerPod = 0;
    uint32_t PeriodNum = 0; // ns, denominator 1
    uint8_t Channels = 0;   // the configuration's channel count
    uint8_t FirstFlag = 0;  // also the configuration's wide-mode byte
    uint8_t SecondFlag = 0;
    uint8_t Image = 0; // logic image index
};

// Modes 1 to n of the model with the hardware id (empty for another id).
const std::vector<TKmeMode> &KMEModes(uint32_t ModelId);
// Mode ModeNo (1-based) of the model, or null.
const TKmeMode *KMEMode(uint32_t ModelId, uint8_t ModeNo);
QString KMEModelName(uint32_t ModelId);

// Appends the description lines of Mode and returns the position (among them) of the first
// longest one; -1 and nothing added without a mode.
int32_t KMEInfoLines(const TKmeMode *Mode, QStringList &Lines, int32_t Width);

} // namespace kel
