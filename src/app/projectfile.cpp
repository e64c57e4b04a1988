/*
 * Turns a project's text part into lines and back, and hands the byte stream over for the capture
 * that follows it. A writer is opened, given its header, sections and, for a project, the
 * separator, then committed; the capture goes through the same buffered output before the commit.
 * A reader is opened and ReadText fills FLines once; the lookups then work on those lines alone
 * and leave the input standing where the text ended. Damaged or missing numbers turn into defaults
 * or into values that later checks reject, so lookups need no error path.
 */
#include "app/projectfile.h"

#include "core/LAData.h"
#include "core/savefile.h"
#include "core/textfile.h"

namespace kel {

namespace {

QString hexText(uint64_t Value, int Digits)
{
    // Pads but never cuts: 5 with 2 digits gives "$05". The upper case matters, because product
    // texts are compared exactly.
    return QStringLiteral("$") + QString::number(Value, 16).toUpper().rightJustified(Digits, '0');
}

} // namespace

TProjectHeader TProjectHeader::ForProject(uint32_t DeviceId, uint8_t Mode,
                                          const TCaptureFields &Fields)
{
    return {hexText(DeviceId, 8), hexText(Mode, 2), Fields};
}

TProjectHeader TProjectHeader::ForTemplate()
{
    return {TemplateProduct, QStringLiteral("$00"), {}};
}

TProjectFileWriter::TProjectFileWriter(int32_t BlockBytes) : FBlockBytes(BlockBytes) {}

TProjectFileWriter::~TProjectFileWriter() = default;

bool TProjectFileWriter::Open(const QString &Path, QString &Error, bool Durable)
{
    // The output goes first, since it holds a reference to the device that the next two lines
    // destroy.
    FOutput.reset();
    FFile.reset();
    FPlain.reset();
    // A save file syncs on its commit.
    QFileDevice *file = nullptr;
    if (Durable)
        file = (FFile = std::make_unique<QSaveFile>(Path)).get();
    else
        file = (FPlain = std::make_unique<QFile>(Path)).get();
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The text must be fetched before the resets, because file points into the object they
        // delete.
        Error = file->errorString();
        FFile.reset();
        FPlain.reset();
        return false;
    }
    FOutput = std::make_unique<TProjectOutput>(*file, FBlockBytes, Durable);
    return true;
}

void TProjectFileWriter::WriteHeader(const TProjectHeader &Header)
{
    FOutput->WriteLine(QStringLiteral("Product=") + Header.Product);
    FOutput->WriteLine(QStringLiteral("Format=%1").arg(ProjectFormat));
    FOutput->WriteLine(QStringLiteral("Version=1.0"));
    FOutput->WriteLine(QStringLiteral("Date=03/19/13"));
    FOutput->WriteLine(QStringLiteral("Smode=") + Header.Smode);
    // The widths are written in decimal, while Product and Smode carry "$" and hex;
    // ParseProjectInt reads both forms.
    FOutput->WriteLine(QStringLiteral("Cmask=%1").arg(Header.Fields.Cmask));
    FOutput->WriteLine(QStringLiteral("TF=%1").arg(Header.Fields.TF));
    FOutput->WriteLine(QStringLiteral("DF=%1").arg(Header.Fields.DF));
}

void TProjectFileWriter::WriteSection(const QString &Name, const Tcfg &Cfg)
{
    FOutput->WriteLine(QStringLiteral("[") + Name + QStringLiteral("]"));
    // An empty line would be stored as a lone NUL, which ReadText takes for the end of the text
    // part, so everything after it would be lost to the lookups.
    for (const QString &line : Cfg.Lines())
        if (!line.isEmpty())
            FOutput->WriteLine(line);
}

void TProjectFileWriter::WriteSeparator()
{
    FOutput->WriteLine(QString());
}

bool TProjectFileWriter::Commit(QString &Error)
{
    // Moves the last, partly filled block to the device; without it the commit would finish a file
    // that lacks its tail.
    FOutput->Flush();
    bool ok = true;
    if (FFile) {
        ok = CommitSaveFile(*FFile, &Error);
    } else if (!FPlain->flush() || FPlain->error() != QFileDevice::NoError) {
        // A file written in place has no rename step, so success here means that its own buffer
        // was flushed and no earlier error is pending.
        Error = FPlain->errorString();
        ok = false;
    }
    FOutput.reset();
    FFile.reset();
    FPlain.reset();
    return ok;
}

// The match is exact and several names share one id: "KMC40-B" and "KMC-200" both become
// "$5A3C1001". A text already in id form passes through, so migrating twice is harmless.
QString MigrateProductText(const QString &Product)
{
    struct TName
    {
        const char *Name;
        uint32_t Id;
    };
    static const TName names[] = {
        {"KMC-200", 0x5A3C1001}, {"KMC40", 0x5A3C1001}, {"KMC40-A", 0x5A3C1001},
        {"KMC40-B", 0x5A3C1001}, {"KMC10", 0x5A3C1002}, {"KMC20", 0x5A3C1003},
        {"KMC49", 0x5A3C1004},   {"KMC29", 0x5A3C1005}, {"KMC19", 0x5A3C1006},
        {"KMC5", 0x5A3C1007},    {"KME09", 0x5A3C1008}, {"KME18", 0x5A3C1009},
        {"KMA-100", 0x5A3C1000},
    };
    for (const TName &n : names)
        if (Product == QLatin1String(n.Name))
            return hexText(n.Id, 8);
    return Product;
}

QString ProductRefusal(const QString &Product)
{
    // The tests run from general to specific: the manufacturer prefix, the one unsupported model,
    // then the known id range. Case counts, so "$5a3c1001" already fails here.
    if (!Product.startsWith(QLatin1String("$5A3C")))
        return QStringLiteral("File does not contain a valid Quorbanix Product ID.\rFound Unknown "
                              "Manufacturer ID: ") +
               Product + QStringLiteral("\r\rUnable to handle file information.");
    if (Product == hexText(DeviceIdKMA, 8))
        return QStringLiteral("Unsupported Quorbanix product file: ") + Product +
               QStringLiteral("\r\rUnable to handle Model: KMA-100 project files.\rPlease use an "
                              "older software version (Version 8.2.2 or older).");
    for (uint32_t id = DeviceIdKMCFirst; id <= DeviceIdKMELast; ++id)
        if (Product == hexText(id, 8))
            return {};
    return QStringLiteral("Unknown Quorbanix product file: ") + Product +
           QStringLiteral("\r\rUnable to handle file information.\rPlease check for a newer "
                          "software version.");
}

bool ParseProjectInt(const QString &Text, int64_t &Value)
{
    const QString t = Text.trimmed();
    bool ok = false;
    // Hex is parsed as unsigned so that all 64 bits can be given: "$FFFFFFFFFFFFFFFF" becomes -1.
    // Decimal text must fit the signed range.
    const qlonglong v =
        t.startsWith('$') ? qlonglong(t.mid(1).toULongLong(&ok, 16)) : t.toLongLong(&ok, 10);
    // On failure Value keeps what the caller put there.
    if (ok)
        Value = v;
    return ok;
}

TProjectFileReader::TProjectFileReader(int32_t BlockBytes) : FBlockBytes(BlockBytes) {}

TProjectFileReader::~TProjectFileReader() = default;

bool TProjectFileReader::Open(const QString &Path, QString &Error)
{
    FLines.clear();
    // Dropped before FFile is replaced, because the input refers to the old file.
    FInput.reset();
    FFile = std::make_unique<QFile>(Path);
    if (!FFile->open(QIODevice::ReadOnly)) {
        Error = FFile->errorString();
        FFile.reset();
        return false;
    }
    FInput = std::make_unique<TProjectInput>(*FFile, FBlockBytes);
    return true;
}

void TProjectFileReader::ReadText()
{
    FLines.clear();
    FSeparator = false;
    for (;;) {
        // Has to come before the read: ReadLine also returns an empty line at the end of the file,
        // and a cut file would then seem to have its separator.
        if (FInput->AtEnd())
            break;
        const QByteArray line = FInput->ReadLine();
        if (line.isEmpty()) {
            FSeparator = true;
            break;
        }
        FLines.append(DecodeFileText(line));
    }
}

// The first line with the name decides, even when its value is blank; later duplicates are not
// consulted. Only the first "=" splits, so "A=b=c" gives "b=c" for A.
QString TProjectFileReader::HeaderText(const QString &Name, const QString &Default) const
{
    for (const QString &line : FLines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1);
        return value.isEmpty() || value == QLatin1String(" ") ? Default : value;
    }
    return Default;
}

int64_t TProjectFileReader::HeaderInt64(const QString &Name, int64_t Default) const
{
    int64_t v = 0;
    // A missing line gives empty text, which does not parse, so absent and malformed numbers both
    // end in Default.
    return ParseProjectInt(HeaderText(Name, QString()), v) ? v : Default;
}

Tcfg TProjectFileReader::Section(const QString &Name) const
{
    Tcfg cfg;
    const qsizetype start = FLines.indexOf(QStringLiteral("[") + Name + QStringLiteral("]"));
    if (start < 0)
        return cfg;
    // Any line that begins with "[" ends the section, whatever follows the bracket. If a section
    // name occurs twice, only the first block is returned.
    for (qsizetype i = start + 1; i < FLines.size() && !FLines[i].startsWith('['); ++i)
        cfg.AddLine(FLines[i]);
    return cfg;
}

bool TProjectFileReader::HasSection(const QString &Name) const
{
    return FLines.contains(QStringLiteral("[") + Name + QStringLiteral("]"));
}

QString TProjectFileReader::Product() const
{
    return MigrateProductText(
        HeaderText(QStringLiteral("Product"), QStringLiteral("Unknown Model")));
}

int32_t TProjectFileReader::Format() const
{
    const int64_t f = HeaderInt64(QStringLiteral("Format"), 0);
    // The range is checked before narrowing; otherwise 4294967302 would be cut to 32 bits and pass
    // for format 6.
    return f < 0 || f > 1000 ? 0 : int32_t(f);
}

TCaptureFields TProjectFileReader::Fields() const
{
    const int32_t format = Format();
    if (format < 4 || format > 6)
        return {};
    auto width = [this](const char *Name) {
        const int64_t v = HeaderInt64(QLatin1String(Name), 0);
        // Out-of-range widths, negative ones included, become 1000 instead of 0. Zero would read
        // as "no capture", whereas 1000 exceeds the limit of 64 and makes Valid() fail, so the
        // damage is noticed.
        return v < 0 || v > 1000 ? int32_t(1000) : int32_t(v);
    };
    return {HeaderInt64(QStringLiteral("Cmask"), 0), width("TF"), width("DF")};
}

// A missing format counts as 0 and gives Word18. Formats above 6 give Packed, but Fields() is then
// all zero.
TCaptureLayout TProjectFileReader::Layout() const
{
    const int32_t format = Format();
    return format == 3   ? TCaptureLayout::TimeAndState
           : format <= 2 ? TCaptureLayout::Word18
                         : TCaptureLayout::Packed;
}

} // namespace kel
