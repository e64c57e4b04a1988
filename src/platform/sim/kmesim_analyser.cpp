#include "platform/sim/kmcsim.h"
#include "platform/sim/kmesim.h"
#include "platform/sim/kmlimage.h"
#include "platform/sim/simtrigger.h"
#include "platform/usb/simusb.h"

#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <chrono>

namespace kel {

using namespace d3xx;

namespace {
constexpr uint32_t BlockSize = 4096, HeaderSize = 8, BlockData = BlockSize - HeaderSize;
constexpr uint32_t Clock = 0x80000000, Data = 0x40000000;
constexpr uint8_t ImageCount = 5;
// Filler that every mode's decoder passes over (it only clears the run digits).
constexpr uint8_t Filler = 0xFF;

void putStatus(uint8_t *At, uint8_t Flags, uint32_t StreamCount)
{
    const std::vector<uint8_t> t = KMEStatusTransfer(Flags, StreamCount, 0);
    std::copy_n(t.begin(), HeaderSize, At);
}
} // namespace

QByteArray BuildSimKmeLogicFile(uint32_t ImageLength)
{
    std::vector<TSimLogicImage> images;
    for (uint8_t id = 1; id <= ImageCount; ++id)
        images.push_back({id, ImageLength});
    return BuildSimLogicFile(images);
}

int SimKmeImageChannels(uint8_t Id)
{
    switch (Id) {
    case 1:
        return 18;
    case 2:
    case 4:
        return 9;
    case 3:
    case 5:
        return 4;
    default:
        return 0;
    }
}

uint32_t SimKmeStimulus(int64_t N, int Channels)
{
    const auto s = uint32_t(SimKmcStimulus(N));
    if (Channels == 4)
        return (s & 7) | ((s >> 8) & 1) << 3;
    return s & ((1u << std::clamp(Channels, 0, 18)) - 1);
}

TKMESamples SimKmeSamples(int64_t Window, int Channels)
{
    TKMESamples samples;
    for (int64_t n = 0; n < Window; ++n) {
        const uint32_t s = SimKmeStimulus(n, Channels);
        if (samples.empty() || s != samples.back().State || n == Window - 1)
            samples.push_back({n, s});
    }
    return samples;
}

int32_t SimKmeTriggerIndex(const TKMESamples &Samples, int64_t Window)
{
    return SimKmeTriggerIndexFrom(Samples, Window / 2);
}

int32_t SimKmeTriggerIndexFrom(const TKMESamples &Samples, int64_t From)
{
    for (size_t i = 1; i < Samples.size(); ++i)
        if (Samples[i].Time >= From)
            return int32_t(i);
    return -1;
}

std::optional<TSimKmeModel> SimKmeModel(const QString &Name)
{
    const QString n = Name.trimmed().toUpper();
    if (n == QLatin1String("KME18"))
        return TSimKmeModel{n, 0x5A3C1009, {1, 2, 3}};
    if (n == QLatin1String("KME09"))
        return TSimKmeModel{n, 0x5A3C1008, {4, 5}};
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<TSimKmeAnalyser> TSimKmeAnalyser::Plug(TSimD3XX &Lib, const TSimKmeModel &Model,
                                                       const QString &Serial)
{
    std::shared_ptr<TSimKmeAnalyser> a(new TSimKmeAnalyser(Lib, Model, Serial));
    const QString description = QStringLiteral("Kelmorat ") + Model.Name;
    Lib.AddDevice(Serial, {description, Serial});
    TSimD3XXInfo info;
    info.Id = Model.Id;
    info.Description = description;
    info.FirmwareVersion = 0x010A;
    info.ChipConfig[125] = 0x01;
    const uint64_t number = 0x5A3C00000000ULL | (qHash(Serial) & 0xFFFFFFFFu) | 1;
    for (int i = 0; i < 6; ++i)
        info.ChipConfig[126 + i] = uint8_t(number >> (8 * i));
    uint8_t sum = 0;
    for (uint8_t b : info.ChipConfig)
        sum = uint8_t(sum + b);
    info.ChipConfig[0] = uint8_t(-sum);
    Lib.SetDeviceInfo(Serial, info);
    Lib.SetDeviceHandler(Serial, a);
    return a;
}

TSimKmeAnalyser::TSimKmeAnalyser(TSimD3XX &Lib, const TSimKmeModel &Model, const QString &Serial)
    : m_lib(Lib), m_model(Model), m_serial(Serial)
{}

TSimKmeAnalyser::~TSimKmeAnalyser()
{
    StartClock(0);
}

void TSimKmeAnalyser::StartClock(int32_t Ms)
{
    m_clockRunning = false;
    if (m_clockThread.joinable())
        m_clockThread.join();
    if (Ms <= 0)
        return;
    m_clockRunning = true;
    m_clockThread = std::thread([this, Ms] {
        while (m_clockRunning) {
            std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
            Step();
        }
    });
}

uint8_t TSimKmeAnalyser::RunningImage()
{
    std::lock_guard lock(m_mutex);
    return m_logic == TLogic::Running ? m_image : 0;
}

int TSimKmeAnalyser::Channels()
{
    std::lock_guard lock(m_mutex);
    return m_logic == TLogic::Running ? SimKmeImageChannels(m_image) : 0;
}

std::vector<uint16_t> TSimKmeAnalyser::ConfigWords()
{
    std::lock_guard lock(m_mutex);
    return m_configWords;
}

std::vector<int32_t> TSimKmeAnalyser::DacCodes()
{
    std::lock_guard lock(m_mutex);
    return m_dacs;
}

std::vector<uint32_t> TSimKmeAnalyser::Commands()
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

TKMESamples TSimKmeAnalyser::CaptureSamples()
{
    std::lock_guard lock(m_mutex);
    return samples();
}

int32_t TSimKmeAnalyser::CaptureTrigger()
{
    std::lock_guard lock(m_mutex);
    return m_trigger;
}

void TSimKmeAnalyser::SetCapture(const TKMESamples &Samples, int32_t Trigger)
{
    std::lock_guard lock(m_mutex);
    if (m_samplesScripted) { // the capture under way keeps its samples
        m_samples = m_scripted->first;
        m_samplesScripted = false;
    }
    m_scripted.emplace(Samples, Trigger);
    m_ahead.reset();
}

namespace {

std::vector<uint8_t> encodeStream(const TKMESamples &Samples, int32_t Trigger, int Channels)
{
    return Channels == 18  ? EncodeKMEStream18(Samples, Trigger)
           : Channels == 9 ? EncodeKMEStream9(Samples, Trigger)
                           : EncodeKMEStream4(Samples, Trigger);
}

} // namespace

void TSimKmeAnalyser::EncodeAhead(int Channels, bool Triggered)
{
    std::lock_guard lock(m_mutex);
    if (!m_scripted)
        return;
    const int32_t trigger = Triggered && !m_neverTrigger ? m_scripted->second : -1;
    m_ahead = TEncoded{Channels, trigger, encodeStream(m_scripted->first, trigger, Channels)};
}

void TSimKmeAnalyser::Send(const std::vector<uint8_t> &Transfer)
{
    if (!m_silent && m_lib.Feed(m_serial, Transfer))
        ++m_sent;
}

void TSimKmeAnalyser::SendStatus(uint8_t Flags)
{
    Send(KMEStatusTransfer(Flags, m_units, 0));
}

// ---------------------------------------------------------------------------------------------
// Logic loading

FT_STATUS TSimKmeAnalyser::OnEnableGPIO(uint32_t, uint32_t Direction)
{
    std::lock_guard lock(m_mutex);
    if (m_logic == TLogic::Starting && Direction == 1) {
        m_logic = TLogic::Running;
        m_capturing = false;
        m_units = 0;
        ++m_loads;
        SendStatus(0x00);
    }
    return FT_OK;
}

FT_STATUS TSimKmeAnalyser::OnWriteGPIO(uint32_t, uint32_t Value)
{
    std::lock_guard lock(m_mutex);
    if (Value == 1) {
        m_logic = TLogic::Reset;
        m_capturing = false;
    } else if (Value == 0 && m_logic == TLogic::Reset && !m_gpioStuck) {
        m_logic = TLogic::Programming;
        m_received.clear();
        m_bits = 0;
        m_clock = false;
    } else if (Value == 2 && m_logic == TLogic::Loaded) {
        m_logic = TLogic::Starting;
    }
    return FT_OK;
}

FT_STATUS TSimKmeAnalyser::OnReadGPIO(uint32_t &Value)
{
    std::lock_guard lock(m_mutex);
    switch (m_logic) {
    case TLogic::Reset:
        Value = 3;
        break;
    case TLogic::Loaded:
    case TLogic::Starting:
        Value = 2;
        break;
    default:
        Value = 0;
        break;
    }
    return FT_OK;
}

void TSimKmeAnalyser::ImageBit(bool Bit)
{
    m_byte = uint8_t(m_byte << 1 | (Bit ? 1 : 0));
    if (++m_bits < 8)
        return;
    m_bits = 0;
    m_received.append(char(m_byte));
    // The image and the two bytes 0xFF after it.
    if (uint32_t(m_received.size()) != m_imageLength + 2)
        return;
    const QByteArray image = m_received.left(m_imageLength);
    const uint8_t id = SimLogicImageId(image);
    const bool ours =
        std::find(m_model.Images.begin(), m_model.Images.end(), id) != m_model.Images.end();
    if (ours && image == BuildSimLogicImage(id, m_imageLength) &&
        m_received.endsWith(QByteArray(2, char(0xFF)))) {
        m_image = id;
        m_logic = TLogic::Loaded;
    }
    m_received.clear();
}

void TSimKmeAnalyser::OnCyclePort()
{
    std::lock_guard lock(m_mutex);
    m_logic = TLogic::Off;
    m_capturing = false;
    m_image = 0;
}

void TSimKmeAnalyser::OnClose()
{
    std::lock_guard lock(m_mutex);
    m_capturing = false;
}

// ---------------------------------------------------------------------------------------------
// Words on the out pipe

void TSimKmeAnalyser::OnWrite(uint8_t Pipe, const uint8_t *Bytes, uint32_t Length)
{
    if (Pipe != 0x02)
        return;
    std::lock_guard lock(m_mutex);
    for (uint32_t at = 0; at + 4 <= Length; at += 4) {
        const uint32_t w = uint32_t(Bytes[at]) | uint32_t(Bytes[at + 1]) << 8 |
                           uint32_t(Bytes[at + 2]) << 16 | uint32_t(Bytes[at + 3]) << 24;
        if (m_logic == TLogic::Programming) {
            // A bit is sampled where the clock rises.
            const bool clock = w & Clock;
            if (clock && !m_clock)
                ImageBit(w & Data);
            m_clock = clock;
        } else if (m_logic == TLogic::Running) {
            Word(w);
        }
    }
}

void TSimKmeAnalyser::Word(uint32_t W)
{
    if (m_inConfig && W != 0) {
        const bool clock = W & Clock;
        if (m_configLead < 4 && !clock) {
            ++m_configLead;
        } else if (clock && !m_clock) {
            m_configWord = m_configWord << 1 | ((W & Data) ? 1 : 0);
            if (++m_configBits == 16) {
                m_pending.push_back(uint16_t(m_configWord));
                m_configWord = 0;
                m_configBits = 0;
            }
        }
        m_clock = clock;
        return;
    }
    if (W & 1) {
        m_dacs.push_back(int32_t((W >> 12) & 0x3FF));
        return;
    }
    m_commands.push_back(W);
    switch (W) {
    case 0x000:
        if (m_inConfig) {
            m_inConfig = false;
            m_configWords = m_pending;
        }
        m_capturing = false;
        m_flags = 0;
        SendStatus(0x10);
        break;
    case 0x100:
        if (m_capturing)
            FinishCapture();
        else
            SendStatus(m_flags);
        break;
    case 0x200:
        StartCapture(false);
        break;
    case 0x300:
    case 0x600:
        StartCapture(true);
        break;
    case 0x500:
        m_inConfig = true;
        m_configLead = 0;
        m_configWord = 0;
        m_configBits = 0;
        m_clock = false;
        m_pending.clear();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Captures

namespace {

// A value and its share as the configuration interleaves them from word At on: one-hot words of
// their nibbles 20, 16, ..., 0. Nullopt when the words are missing or not one-hot, or the share
// is above the value.
std::optional<std::pair<uint32_t, uint32_t>> sharePair(const std::vector<uint16_t> &Words,
                                                       size_t At)
{
    if (Words.size() < At + 12)
        return std::nullopt;
    uint32_t v = 0, s = 0;
    for (size_t i = 0; i < 6; ++i) {
        const uint16_t wv = Words[At + 2 * i], ws = Words[At + 2 * i + 1];
        if (wv == 0 || (wv & (wv - 1)) != 0 || ws == 0 || (ws & (ws - 1)) != 0)
            return std::nullopt;
        v = v << 4 | uint32_t(std::countr_zero(wv));
        s = s << 4 | uint32_t(std::countr_zero(ws));
    }
    if (s > v)
        return std::nullopt;
    return std::pair{v, s};
}

// After the seven-word header and the trigger units: the memory size and its prefill, then the
// capture store's depth (in groups of eight transitions) and its prefill.
constexpr size_t MemoryWordsAt = 7 + SimTriggerWords;
constexpr size_t StoreWordsAt = MemoryWordsAt + 12;

// The transitions the configuration's capture store holds, 8 x (depth + 1), and its prefill share
// of them before the trigger; -1 (no limit) without readable store words.
struct TStore
{
    int64_t Transitions = -1;
    int64_t Before = 0;
};

TStore storeLimit(const std::vector<uint16_t> &Words)
{
    const auto ab = sharePair(Words, StoreWordsAt);
    if (!ab || ab->first == 0)
        return {};
    const int64_t held = 8 * (int64_t(ab->first) + 1);
    return {held, held * ab->second / ab->first};
}

// Cuts a capture of more transitions than Store holds to as many, Before of them ahead of the
// trigger where the capture allows; untriggered, the newest. Trigger follows.
void keepStored(TKMESamples &Samples, int32_t &Trigger, const TStore &Store)
{
    const auto count = int64_t(Samples.size());
    const int64_t held = Store.Transitions;
    if (held < 0 || count <= held)
        return;
    const int64_t first =
        Trigger < 0
            ? count - held
            : std::clamp<int64_t>(Trigger - std::min(Store.Before, held - 1), 0, count - held);
    Samples.erase(Samples.begin() + first + held, Samples.end());
    Samples.erase(Samples.begin(), Samples.begin() + first);
    if (Trigger >= 0)
        Trigger = int32_t(Trigger - first);
}

} // namespace

int64_t SimKmePrefillSample(const std::vector<uint16_t> &Words, int64_t Window)
{
    const auto mp = sharePair(Words, MemoryWordsAt);
    if (!mp || mp->first == 0)
        return Window / 2;
    const auto [m, p] = *mp;
    return std::clamp<int64_t>((Window * p + m / 2) / m, 0, Window - 1);
}

int32_t TSimKmeAnalyser::ConfiguredTrigger(int Channels, int64_t From) const
{
    // The configuration starts with a seven-word header.
    const int64_t fired = SimFirstTrigger(m_configWords, 7, From, m_window, [Channels](int64_t n) {
        return SimKmeStimulus(n, Channels);
    });
    if (fired < 0)
        return -1;
    for (size_t i = 1; i < m_samples.size(); ++i)
        if (m_samples[i].Time >= fired && m_samples[i].State != m_samples[i - 1].State)
            return int32_t(i);
    return -1;
}

void TSimKmeAnalyser::StartCapture(bool Triggered)
{
    if (m_capturing && Triggered && !m_withTrigger) {
        // Arming a running capture: it now waits for the trigger.
        m_withTrigger = !m_neverTrigger;
        m_flags = 0x29;
        SendStatus(m_flags);
        return;
    }
    const int channels = SimKmeImageChannels(m_image);
    if (m_scripted) {
        m_samples.clear(); // read from the script, not copied
        m_samplesScripted = true;
        m_trigger = Triggered && !m_neverTrigger ? m_scripted->second : -1;
    } else {
        m_samplesScripted = false;
        m_samples = SimKmeSamples(m_window, channels);
        // A store that holds fewer transitions than the window is prefilled with its share of
        // them; otherwise the trigger waits for the prefill share of the window.
        const TStore store = storeLimit(m_configWords);
        const bool cut = store.Transitions >= 0 && int64_t(m_samples.size()) > store.Transitions;
        const int64_t from = cut ? m_samples[size_t(std::clamp<int64_t>(
                                                 store.Before, 1, int64_t(m_samples.size()) - 1))]
                                       .Time
                                 : SimKmePrefillSample(m_configWords, m_window);
        m_trigger = Triggered && !m_neverTrigger ? SimKmeTriggerIndexFrom(m_samples, from) : -1;
        if (m_trigger >= 0 && m_triggerFromConfig)
            m_trigger = ConfiguredTrigger(channels, from);
        keepStored(m_samples, m_trigger, store);
    }
    if (m_scripted && m_ahead && m_ahead->Channels == channels && m_ahead->Trigger == m_trigger) {
        m_stream = std::move(m_ahead->Stream);
        m_ahead.reset();
    } else {
        m_stream = encodeStream(samples(), m_trigger, channels);
    }
    // Whole words only: the host drops a tail of fewer than four bytes.
    while (m_stream.size() % 4 != 0)
        m_stream.push_back(Filler);
    if (m_streamLimit >= 0 && size_t(m_streamLimit) < m_stream.size())
        m_stream.resize(size_t(m_streamLimit) & ~size_t(3));
    if (m_damageFrom >= 0) {
        uint32_t x = 0x2545F491u;
        for (size_t i = size_t(m_damageFrom); i < m_stream.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            m_stream[i] = uint8_t(x);
        }
    }
    // Where the trigger's bytes have gone out: the middle of the stream, by sample count.
    m_triggerByte = m_trigger < 0 ? 0
                                  : size_t(uint64_t(m_stream.size()) * uint64_t(m_trigger) /
                                           std::max<uint64_t>(samples().size(), 1));
    m_sentBytes = 0;
    m_units = 0;
    m_capturing = true;
    m_withTrigger = m_trigger >= 0;
    m_flags = Triggered ? 0x29 : 0x20;
    SendStatus(m_flags);
}

void TSimKmeAnalyser::SendTransfer(bool All)
{
    const uint32_t blocks = std::max(1u, m_transferBytes / BlockSize);
    do {
        if (m_sentBytes >= m_stream.size())
            break;
        std::vector<uint8_t> transfer;
        const size_t end = std::min(m_stream.size(), m_sentBytes + size_t(blocks) * BlockData);
        if (m_withTrigger && end > m_triggerByte)
            m_flags = 0x22;
        const auto units = uint32_t(end / 4);
        while (m_sentBytes < end) {
            const size_t n = std::min<size_t>(BlockData, end - m_sentBytes);
            const size_t at = transfer.size();
            transfer.resize(at + HeaderSize + n);
            putStatus(transfer.data() + at, m_flags, units);
            std::copy_n(m_stream.begin() + long(m_sentBytes), n,
                        transfer.begin() + long(at + HeaderSize));
            m_sentBytes += n;
        }
        m_units = units;
        if (m_lose > 0)
            --m_lose;
        else
            Send(transfer);
    } while (All);
}

void TSimKmeAnalyser::FinishCapture()
{
    SendTransfer(true);
    m_capturing = false;
    m_flags = uint8_t(m_flags & 0x02 ? 0x26 : 0x24);
    SendStatus(m_flags);
    m_flags = 0x00;
}

void TSimKmeAnalyser::Step()
{
    std::lock_guard lock(m_mutex);
    if (m_logic != TLogic::Running)
        return;
    if (!m_capturing) {
        SendStatus(m_flags);
        return;
    }
    if (m_sentBytes < m_stream.size()) {
        SendTransfer(false);
        return;
    }
    // A triggered capture ends once its stream is out; a run goes on until stopped.
    if (m_withTrigger)
        FinishCapture();
    else
        SendStatus(m_flags);
}

// ---------------------------------------------------------------------------------------------

TSimKmeSetup::~TSimKmeSetup()
{
    if (&D3XXLibrary() == &Lib)
        SetD3XXLibrary(nullptr);
    for (auto &a : Analysers)
        a->StartClock(0);
    for (auto &u : UsbDevices)
        SimUsbBackend().Unplug(u);
}

std::unique_ptr<TSimKmeSetup> PlugSimulatedKme(const QString &Names, int32_t StepMs)
{
    auto setup = std::make_unique<TSimKmeSetup>();
    int n = 0;
    for (const QString &name : Names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto model = SimKmeModel(name);
        if (!model)
            continue;
        const QString serial = QStringLiteral("KS%1").arg(++n, 6, 10, QLatin1Char('0'));
        auto analyser = TSimKmeAnalyser::Plug(setup->Lib, *model, serial);
        analyser->SetTriggerFromConfig(true);
        analyser->StartClock(StepMs);
        setup->Analysers.push_back(analyser);
        // Seen by the USB device counting too.
        auto usb = std::make_shared<TSimUsbDevice>(uint16_t(model->Id >> 16), uint16_t(model->Id));
        SimUsbBackend().Plug(usb);
        setup->UsbDevices.push_back(usb);
    }
    if (setup->Analysers.empty())
        return nullptr;
    SetD3XXLibrary(&setup->Lib);
    return setup;
}

std::unique_ptr<TSimKmeSetup> PlugSimulatedKmeFromEnvironment()
{
    return PlugSimulatedKme(qEnvironmentVariable("KELMORAT_SIMULATE"));
}

} // namespace kel
