#include "decoding/parserman.h"

#include "decoding/parseSPI.h"
#include "decoding/parseasync.h"
#include "decoding/parsecan.h"
#include "decoding/parsei2c.h"
#include "decoding/parsei2s.h"
#include "decoding/parseraw.h"
#include "decoding/parserkit.h"
#include "decoding/parsestate.h"
#include "decoding/parsesync.h"

#include <iterator>

namespace kel {

namespace {

TParserPluginHost *g_pluginHost = nullptr;

template <class T> std::unique_ptr<Tbaseparser> Make()
{
    return std::make_unique<T>();
}

// The built-in decoders. `listed` names appear in GetParserNames in this order; a decoder
// that is not built yet has no factory and creates nothing.
struct TParserEntry
{
    const char *name;
    bool listed;
    std::unique_ptr<Tbaseparser> (*create)();
};

const TParserEntry kParsers[] = {
    {"ASYNC", true, &Make<TAsyncParser>}, {"SYNC", true, &Make<TsyncParser>},
    {"STATE", true, &Make<Tstateparser>}, {"I2C", true, &Make<TI2Cparser>},
    {"SPI", true, &Make<TSPIparser>},     {"I2S", true, &Make<TI2Sparser>},
    {"CAN", true, &Make<TCANparser>},     {"RAW", false, &Make<Trawparser>},
};

const TParserEntry *FindEntry(const QString &name)
{
    for (const TParserEntry &e : kParsers) {
        if (name == QLatin1String(e.name)) {
            return &e;
        }
    }
    return nullptr;
}

// A decoder name from a project file reaches the plug-in host only as a file name inside the
// plug-in folders: anything that could address another folder is refused here.
bool IsBarePluginName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(0));
}

} // namespace

int32_t Tbaseparser::ParseSpan(const TSampleRun *runs, int32_t count, bool lastIsEnd,
                               TParsedRecord *records, int32_t max, int32_t &written)
{
    return ParseSpanOf(*this, runs, count, lastIsEnd, records, max, written);
}

Tbaseparser::~Tbaseparser()
{
    if (!isPlugin || g_pluginHost == nullptr) {
        return;
    }
    try {
        if (g_pluginHost->Select(false, pluginName)) {
            g_pluginHost->Release();
        }
    } catch (...) {
        // The host has already ended a plug-in that failed; nothing is left to release.
    }
}

void SetParserPluginHost(TParserPluginHost *host)
{
    g_pluginHost = host;
}

TParserPluginHost *ParserPluginHost()
{
    return g_pluginHost;
}

void GetParserNames(QStringList &list)
{
    for (const TParserEntry &e : kParsers) {
        if (e.listed) {
            list.append(QString::fromLatin1(e.name));
        }
    }
    if (g_pluginHost != nullptr) {
        g_pluginHost->ListPlugins(list);
    }
}

bool IsBuiltInParser(const QString &name)
{
    const TParserEntry *e = FindEntry(name);
    return e != nullptr && e->listed;
}

std::unique_ptr<Tbaseparser> CreateParser(const QString &name)
{
    QString decoderName = name;
    bool pluginLoaded = false;
    TParserPluginHost *host = g_pluginHost;
    if (!IsBuiltInParser(name) && host != nullptr && IsBarePluginName(name) && host->Load(name)) {
        pluginLoaded = true;
        decoderName.clear();
        host->GetPreParserName(decoderName);
    }

    const TParserEntry *e = FindEntry(decoderName);
    std::unique_ptr<Tbaseparser> parser = (e != nullptr && e->create) ? e->create() : nullptr;
    if (!parser) {
        if (pluginLoaded && host->Select(false, name)) {
            host->Release();
        }
        return nullptr;
    }
    parser->name = decoderName;
    parser->optionFormatVersion = 2;
    if (pluginLoaded) {
        parser->pluginName = name;
        parser->isPlugin = true;
        parser->optionFormatVersion = host->GetOptionFormatVersion();
    }
    return parser;
}

} // namespace kel
