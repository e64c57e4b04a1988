#pragma once

// Notes on this unit:
//
// Tbaseparser declares the decoder's virtual operations in slot order; TParsedRecord is the
// 16-byte record (value 48 bits, code, type, time) with the same layout in memory, in the record
// store and on the plug-in pipe (little-endian is asserted at compile time). Set replaces bytes
// 0-7 as a whole, so a value never spills into the code or type byte.
//
// The built-in registry is one table in parserman.cpp (name, listed in GetParserNames, factory).
// Adding a decoder is one include and one line there; a listed name without a factory creates
// nothing yet.
//
// The plug-in host is reached through TParserPluginHost (SetParserPluginHost), which the host
// fills when it exists; tests use a fake. CreateParser hands the host only bare file names: a name
// with /, \ or .. never reaches it, so a project file cannot start a program elsewhere.
//
// parserdesc.h checks a decoder's self-description lines (lookup tables, field formats with their
// templates, option lines) with the exact messages of the binding; the parsed signal calls it. The
// field-format types (TFieldInfoRecord, TSliceFormat, TLookupTables) live in signals/fieldformat.h
// because the signal base holds them.
//
// Decoders keep their state in plain fields, write into the caller's 31-record arrays through
// TRecordWriter (parserkit.h, never beyond max) and do time conversions in StartParse. Option
// values that could break a run are refused or clamped when they are set (a custom baud rate of 0
// keeps the previous rate; skip counts and percentages are kept to their option ranges). A
// time-out of any 64-bit value converts to ticks without overflow (TimeoutTicks); a negative one
// counts as none in every decoder, SPI included, since it would close fields before their start. A
// negative option row is ignored like any other row a decoder does not have.
//
// The decode driver hands transitions over in spans (ParseSpan, both stages per transition in
// order, so stages that share state see the same calls as one by one). The base form loops over
// the virtual stages; the built-in decoders use ParseSpanOf, and I2C decides its changes on bit
// masks of blocks of runs (the lines' levels and which changes outlast the glitch filter), going
// through ParseChange only for the rise that ends an address byte.
//
// Tests feed decoders transition lists from small encoders in tests/decoding/encoders.h (I2C
// master, UART, clocked states, glitch insertion) and a runner that follows the pipeline's calling
// order. bench/bench_decoders measures each decoder over 10 million transitions;
// bench/compare_sigrok.sh decodes the same traffic with sigrok-cli and compares the bytes.
//
// SYNC, SPI, I2S and CAN (parsesync, parseSPI, parsei2s, parsecan with parsecan_bits.cpp for the
// stages and the span loop): their test encoders are encoders_clocked.h (SPI in the four modes,
// standard I2S, a clocked stream with select and sync lines) and encoders_can.h (frames with
// stuffing and the CRC-15, raw bits for malformed traffic); bench/traffic_buses.h holds the
// benchmark traffic.
//
// SYNC closes a field or frame never earlier than its last emitted record (a time-out may already
// have ended the field after the last bit), so its output always keeps the store's time order.
//
// SPI converts both idle time-outs by the time scale; a partial field is left-aligned only when
// read most significant bit first (read least significant bit first its bits already stand in
// place); a field started with skipped samples starts at its first sampled edge.
//
// CAN starts every run from a dominant line; destuffing looks at the run lengths as they are on
// the line whatever the state, so a run counted during bus idle or an error is never lost; a field
// starts at the sample point of its first bit (after any stuff bit). Sample point, jump width and
// glitch filter are kept to their slider ranges. Its span loop gives each item's frame records at
// once and takes a field's bits a run at a time; with a bit of whole ticks the bit times are
// integer products, equal to the rounded double ones the decoder defines them by.

#include <QString>
#include <QStringList>
#include <bit>
#include <cstdint>
#include <memory>

namespace kel {

// Record types (byte 7 of a parsed record). Bit 7 is set in every frame-stage record.
constexpr uint8_t PREC_SAMPLE = 0x80;
constexpr uint8_t PREC_CONTROL = 0x80;
constexpr uint8_t PREC_FIELD = 0x84;
constexpr uint8_t PREC_FIELDIDLE = 0x85;
constexpr uint8_t PREC_FRAMESTART = 0x86;
constexpr uint8_t PREC_FRAMEIDLE = 0x87;
constexpr uint8_t PREC_SYNC = 0x90;
constexpr uint8_t PREC_SYNCLAST = 0x91;
constexpr uint8_t PREC_END = 0xFF;

// Code byte of a stored record that has no field format.
constexpr uint8_t PREC_NOFORMAT = 255;

// Size of the caller-owned record arrays handed to ParseSamples and ParseFrames.
constexpr int32_t PARSE_MAX_RECORDS = 31;

static_assert(std::endian::native == std::endian::little,
              "parsed records are laid out little-endian in memory and on the plug-in pipe");

// The 16-byte parsed record: bytes 0-5 value, byte 6 code, byte 7 type, bytes 8-15 time.
// The same layout is used in memory, in the record store and on the plug-in pipe.
struct TParsedRecord
{
    static constexpr uint64_t ValueMask = (uint64_t(1) << 48) - 1;

    uint64_t head = 0;
    int64_t time = 0;

    uint64_t Value() const { return head & ValueMask; }
    uint8_t Code() const { return uint8_t(head >> 48); }
    uint8_t Type() const { return uint8_t(head >> 56); }

    // Replaces bytes 0-7 as a whole, so a value wider than 48 bits never spills into code or type.
    void Set(uint64_t value, uint8_t code, uint8_t type, int64_t t)
    {
        head = (value & ValueMask) | (uint64_t(code) << 48) | (uint64_t(type) << 56);
        time = t;
    }

    static TParsedRecord Make(uint64_t value, uint8_t code, uint8_t type, int64_t t)
    {
        TParsedRecord r;
        r.Set(value, code, type, t);
        return r;
    }
};
static_assert(sizeof(TParsedRecord) == 16);

// One transition handed to a decoder: its time and the channel states from then on.
struct TSampleRun
{
    int64_t time = 0;
    int64_t channels = 0;
};

// Free records ParseSpan needs before it decodes one more transition: the sample-stage records
// of one transition, each giving at most PARSE_MAX_RECORDS frame-stage records.
constexpr int32_t PARSE_SPAN_RESERVE = PARSE_MAX_RECORDS * PARSE_MAX_RECORDS;
// Size of the record arrays the decode drivers hand to ParseSpan.
constexpr int32_t PARSE_SPAN_RECORDS = 4 * PARSE_SPAN_RESERVE;

// Every protocol decoder, built in or standing for a plug-in. The virtual operations are
// declared in slot order. ParseSamples and ParseFrames run once per transition and per
// sample-stage record: they allocate nothing and write at most `max` records.
class Tbaseparser
{
public:
    Tbaseparser() = default;
    Tbaseparser(const Tbaseparser &) = delete;
    Tbaseparser &operator=(const Tbaseparser &) = delete;
    // For a plug-in object, releases the one reference it holds in the plug-in host.
    virtual ~Tbaseparser();

    virtual bool HasFrameIdles() { return true; }
    virtual void GetDescription(QStringList &list) = 0;
    virtual void GetSampleOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                                  int32_t formatVersion) = 0;
    virtual void GetFrameOptions(QStringList &list, int32_t cfgVersion, int32_t parserVersion,
                                 int32_t formatVersion) = 0;
    virtual void GetLookupTables(QStringList &list) = 0;
    virtual void GetFieldFormats(QStringList &list) = 0;
    virtual bool StartParse() = 0;
    virtual void SetRunParam(int32_t group, int32_t index, uint32_t value) = 0;
    virtual void SetOption(int32_t row, int32_t valueIndex, uint32_t value, int32_t cfgVersion,
                           int32_t parserVersion, int32_t formatVersion) = 0;
    // time and channels are inputs only; they are references because the pipeline reuses them.
    virtual int32_t ParseSamples(bool isLast, int64_t &time, int64_t &channels,
                                 TParsedRecord *records, int32_t max) = 0;
    virtual int32_t ParseFrames(const TParsedRecord &record, TParsedRecord *records,
                                int32_t max) = 0;
    // Decodes runs[0, count) in order, each through ParseSamples and its records through
    // ParseFrames, appending the frame-stage records at records[written]. With lastIsEnd the last
    // run is the end of the data. Stops before a run when fewer than PARSE_SPAN_RESERVE records
    // are free after written (written is kept current run by run); returns the runs decoded.
    // Decoders override it with ParseSpanOf (parserkit.h) to save the calls per transition.
    virtual int32_t ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                              TParsedRecord *records, int32_t max, int32_t &written);

    QString name;
    bool isPlugin = false;
    QString pluginName;
    int32_t optionFormatVersion = 2;
};

// What the registry needs of the plug-in host. The host fills this hook when the main form
// creates it; until then plug-ins are neither listed nor loaded.
class TParserPluginHost
{
public:
    virtual ~TParserPluginHost() = default;
    virtual void ListPlugins(QStringList &list) = 0;
    // Takes one reference to the plug-in of that file name and makes it current.
    virtual bool Load(const QString &name) = 0;
    // Makes the running plug-in of that name current without counting a reference.
    virtual bool Select(bool load, const QString &name) = 0;
    // Drops one reference of the current plug-in; the last one ends it.
    virtual bool Release() = 0;
    virtual void GetPreParserName(QString &name) = 0;
    virtual int32_t GetOptionFormatVersion() = 0;
};

void SetParserPluginHost(TParserPluginHost *host);
TParserPluginHost *ParserPluginHost();

// Appends the built-in decoder names in their fixed order, then the available plug-ins.
void GetParserNames(QStringList &list);
// True for the seven listed built-in names (case-sensitive); "RAW" is not among them.
bool IsBuiltInParser(const QString &name);
// A new decoder for a built-in name, for "RAW", or for a plug-in that names a known
// pre-parser; nullptr otherwise. Only a bare file name is ever handed to the plug-in host.
std::unique_ptr<Tbaseparser> CreateParser(const QString &name);

} // namespace kel
