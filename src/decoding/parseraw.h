#pragma once

#include "decoding/parserman.h"

namespace kel {

// The raw decoder: no options, tables or formats. Plug-ins name it as pre-parser when they
// want every raw transition; the decode pipeline then bypasses its (empty) stages.
class Trawparser : public Tbaseparser
{
public:
    void GetDescription(QStringList &list) override;
    void GetSampleOptions(QStringList &, int32_t, int32_t, int32_t) override {}
    void GetFrameOptions(QStringList &, int32_t, int32_t, int32_t) override {}
    void GetLookupTables(QStringList &) override {}
    void GetFieldFormats(QStringList &) override {}
    bool StartParse() override { return false; }
    void SetRunParam(int32_t group, int32_t index, uint32_t value) override;
    void SetOption(int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t) override {}
    int32_t ParseSamples(bool, int64_t &, int64_t &, TParsedRecord *, int32_t) override
    {
        return 0;
    }
    int32_t ParseFrames(const TParsedRecord &, TParsedRecord *, int32_t) override { return 0; }

    uint32_t TimeScale() const { return m_timeScale; }

private:
    uint32_t m_timeScale = 1;
};

} // namespace kel
