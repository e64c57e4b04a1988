// The JTAG side of the simulated third-generation analysers: the test access port state
// machine driven by the clock bytes of the model's family, the instruction register, and
// the configuration bit stream shifted in under instruction 5 and started by instruction 12.

#include "platform/sim/kmcsim.h"

#include "platform/sim/kmlimage.h"

namespace kel {

namespace {

enum TTap
{
    Reset,
    Idle,
    SelectDR,
    CaptureDR,
    ShiftDR,
    Exit1DR,
    PauseDR,
    Exit2DR,
    UpdateDR,
    SelectIR,
    CaptureIR,
    ShiftIR,
    Exit1IR,
    PauseIR,
    Exit2IR,
    UpdateIR,
};

// Next state for TMS 0 and 1.
constexpr int nextState[16][2] = {
    {Idle, Reset},       {Idle, SelectDR},    {CaptureDR, SelectIR}, {ShiftDR, Exit1DR},
    {ShiftDR, Exit1DR},  {PauseDR, UpdateDR}, {PauseDR, Exit2DR},    {ShiftDR, UpdateDR},
    {Idle, SelectDR},    {CaptureIR, Reset},  {ShiftIR, Exit1IR},    {ShiftIR, Exit1IR},
    {PauseIR, UpdateIR}, {PauseIR, Exit2IR},  {ShiftIR, UpdateIR},   {Idle, SelectDR},
};

constexpr uint32_t CfgIn = 5;
constexpr uint32_t Start = 12;

} // namespace

void TSimKmcAnalyser::jtag(uint8_t Byte)
{
    // Bytes that are not clocks of the model's family drive control lines only.
    if ((Byte & 0x09) != 0x08 || (Byte & 0xF0) != m_model.JtagFamily)
        return;
    const bool tms = Byte & 0x04;
    const bool tdi = Byte & 0x02;
    if (m_tap == ShiftIR) {
        m_irBits.push_back(tdi);
    } else if (m_tap == ShiftDR && m_ir == CfgIn) {
        m_cfgByte = static_cast<uint8_t>(m_cfgByte << 1 | (tdi ? 1 : 0));
        if (++m_cfgBits == 8) {
            m_cfgImage.append(static_cast<char>(m_cfgByte));
            m_cfgBits = 0;
        }
    }
    m_tap = nextState[m_tap][tms ? 1 : 0];
    if (m_tap == CaptureIR) {
        m_irBits.clear();
    } else if (m_tap == UpdateIR) {
        // The instruction is the last bits shifted; anything ahead of it went elsewhere.
        const int n = static_cast<int>(m_irBits.size());
        m_ir = 0;
        for (int i = 0; i < m_model.IrLength && n - m_model.IrLength + i >= 0; ++i)
            m_ir |= uint32_t{m_irBits[n - m_model.IrLength + i]} << i;
        if (m_ir == CfgIn) {
            m_image = 0;
            m_cfgImage.clear();
            m_cfgBits = 0;
        } else if (m_ir == Start) {
            const uint8_t id = SimLogicImageId(m_cfgImage);
            for (const TSimKmcImageMode &m : m_model.Images) {
                if (m.Id == id && static_cast<uint32_t>(m_cfgImage.size()) == m.Length) {
                    m_image = id;
                    ++ImageLoads;
                    m_phase = TPhase::Idle;
                    m_haveData = false;
                }
            }
            m_cfgImage.clear();
        }
    }
}

} // namespace kel
