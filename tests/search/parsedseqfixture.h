#pragma once

#include "decoding/parserdesc.h"
#include "decoding/parserman.h"
#include "decoding/sigtypeparse.h"
#include "search/ParsedSeq.h"
#include "searchfixture.h"
#include "signals/sigfactory.h"

namespace kel::test {

// A decoded signal with a hand-made store and no decoder: it stands for a finished decode.
class StoreSignal : public TParsedSignal
{
public:
    StoreSignal() : TParsedSignal(QStringLiteral("FAKE"), false) {}
    int32_t GetBitCount() override { return 1; }
    int32_t GetMinBits() override { return 1; }
    int32_t GetChanGroupCount() override { return 0; }
    // Re-deriving keeps the hand-made store unless a test loads one of its own.
    void ProcessCapture() override
    {
        if (OnProcess)
            OnProcess(*this);
    }
    std::function<void(TParsedSignal &)> OnProcess;
};

// The search fixture's signals (Bus 0, Clk 1) and decoded signals "dec" (2) and "dec2" (3)
// of the type "FAKE", with the field formats
//   0 DATA {7:0}   1 ADDR {7:0}   2 TAB (table 0 "S", "Sr") and a plain value
class ParsedSeqFixture : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        RegisterSignalKind(
            SIGTYPE_DECODED,
            {[](bool, const QString &) { return std::make_unique<StoreSignal>(); }, {}});
        for (const char *name : {"dec", "dec2"}) {
            Man.AddNewSignal(QString::fromLatin1(name), false, QStringLiteral("FAKE"),
                             SIGTYPE_DECODED, true, false, 0x1);
            auto *d = dynamic_cast<TParsedSignal *>(Man.GetSignal(Man.SignalCount() - 1));
            ASSERT_NE(d, nullptr);
            d->Enabled = true;
            d->SetDataValid(true);
            QString error;
            ASSERT_TRUE(ParseLookupTableLines({"0,0,S", "0,1,Sr"}, d->LookupTables, error));
            const QStringList lines{"DATA,,,{7:0}", "ADDR,,,{7:0}", "TAB,,,T{0%1:0} v{7:0}"};
            d->FieldFormats.assign(size_t(lines.size()), TFieldInfoRecord());
            d->SliceFormats.assign(size_t(lines.size()), TSliceFormats());
            for (int32_t n = 0; n < int32_t(lines.size()); ++n)
                ASSERT_TRUE(ParseFieldFormat(n, lines[n], d->LookupTables,
                                             d->FieldFormats[size_t(n)], d->SliceFormats[size_t(n)],
                                             error))
                    << error.toStdString();
            decs.push_back(d);
        }
        dec = decs[0];
    }

    struct Rec
    {
        uint8_t type, code;
        uint64_t value;
        int64_t time;
    };
    static void Fill(TParsedSignal &D, const std::vector<Rec> &Records)
    {
        D.Store.Clear();
        D.Store.FormatCount = int32_t(D.FieldFormats.size());
        D.Store.Budget = int64_t(1) << 30;
        QString error;
        for (const Rec &r : Records)
            ASSERT_TRUE(D.Store.Store(TParsedRecord::Make(r.value, r.code, r.type, r.time), error))
                << error.toStdString();
        D.Store.Trim();
    }

    // frame 0: ADDR 0x10 @10, DATA 1 @20, DATA 2 @30
    // frame 1: ADDR 0x20 @40, DATA 1 @50, DATA 3 @60
    // frame 2: ADDR 0x10 @70, DATA 2 @80
    // frame 3: ADDR 0x30 @90, DATA 5 @100;   end @200
    void FillFrames()
    {
        Fill(*dec, {{PREC_FRAMESTART, 1, 0x10, 10},
                    {PREC_FIELD, 0, 1, 20},
                    {PREC_FIELD, 0, 2, 30},
                    {PREC_FRAMESTART, 1, 0x20, 40},
                    {PREC_FIELD, 0, 1, 50},
                    {PREC_FIELD, 0, 3, 60},
                    {PREC_FRAMESTART, 1, 0x10, 70},
                    {PREC_FIELD, 0, 2, 80},
                    {PREC_FRAMESTART, 1, 0x30, 90},
                    {PREC_FIELD, 0, 5, 100},
                    {PREC_END, 0xFF, 0, 200}});
    }

    // A new protocol search on "dec" (one frame term, one field term), held by the manager.
    TParsedSeqSrch &newSearch(int32_t SignalIndex = 2)
    {
        const int32_t i = Searches->NewSearch(SEARCHTYPE_PARSEDSEQ, nullptr);
        auto *s = dynamic_cast<TParsedSeqSrch *>(Searches->GetSearch(i));
        s->SetParsedSignal(SignalIndex);
        return *s;
    }

    std::vector<TParsedSignal *> decs;
    TParsedSignal *dec = nullptr;
};

} // namespace kel::test
