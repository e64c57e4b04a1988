#pragma once

#include "core/capturebuilder.h"
#include "core/shellglobals.h"
#include "decoding/parserdesc.h"
#include "decoding/sigtypeparse.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

namespace kel::test {

// A decoded signal with a hand-made store over a capture of 0..1000:
//   0: frame start at 100   1: field at 200   2: field idle at 300
//   3: frame start at 400   4: field at 500   5: frame idle at 600   6: end marker at 1000
class ParsedStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_capture.Load({0, 500, 1000}, {0, 1, 0});
        s.LAData = &m_capture.Data();
        s.Enabled = true;
        QString error;
        ASSERT_TRUE(ParseLookupTableLines({"0,0,S", "0,1,Sr"}, s.LookupTables, error));
        const QStringList lines{"DATA,,,{7:0}", "BIT,,,{0:0}", "TAB,,,T{0%1:0}",
                                "PAIR,,,{7:4}.{3:0}"};
        s.FieldFormats.assign(size_t(lines.size()), TFieldInfoRecord());
        s.SliceFormats.assign(size_t(lines.size()), TSliceFormats());
        for (int32_t n = 0; n < int32_t(lines.size()); ++n)
            ASSERT_TRUE(ParseFieldFormat(n, lines[n], s.LookupTables, s.FieldFormats[size_t(n)],
                                         s.SliceFormats[size_t(n)], error))
                << error.toStdString();
        Fill({{PREC_FRAMEIDLE, 0, 0, 100},
              {PREC_FIELD, 0, 0x41, 100},
              {PREC_FIELD, 0, 0x42, 200},
              {PREC_FIELDIDLE, 0, 0, 300},
              {PREC_FRAMESTART, 0, 0x43, 400},
              {PREC_FIELD, 0, 0x44, 500},
              {PREC_FRAMEIDLE, 0, 0, 600},
              {PREC_END, 0, 0, 1000}});
    }
    void TearDown() override
    {
        SetKeyboardModifierSource({});
        SnapToFrames = false;
    }

    struct In
    {
        uint8_t type, code;
        uint64_t value;
        int64_t time;
    };
    void Fill(const std::vector<In> &records)
    {
        s.Store.Clear();
        s.Store.FormatCount = int32_t(s.FieldFormats.size());
        s.Store.Budget = int64_t(1) << 30;
        QString error;
        for (const In &r : records)
            ASSERT_TRUE(s.Store.Store(TParsedRecord::Make(r.value, r.code, r.type, r.time), error))
                << error.toStdString();
        s.Store.Trim();
    }

    test::CaptureBuilder m_capture;
    TParsedSignal s{QStringLiteral("FAKE"), true};
};

} // namespace kel::test
