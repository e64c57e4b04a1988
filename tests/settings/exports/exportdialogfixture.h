#pragma once

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/diskspace.h"
#include "core/numberformat.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "core/timespans.h"
#include "coreui/animateman.h"
#include "platform/clock.h"
#include "settings/exports/PEDkinds.h"
#include "settings/exports/Seltimerange.h"
#include "signals/exportfixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kel::test {

// A Boolean marker table: Custom, Trigger, Centre (700), markers 1-3 (marker 2 on at 1200),
// data start and end.
inline void FillTimeSpans(int64_t DataStart, int64_t DataEnd)
{
    auto item = [](const char *Short, const char *Long, int64_t T, bool On) {
        TTimeSpanItem i;
        i.ShortName = QString::fromLatin1(Short);
        i.LongName = QString::fromLatin1(Long);
        i.Time = T;
        i.Available = On;
        return i;
    };
    TTimeSpans = {item("C", "Custom", 0, true),
                  item("T", "Trigger Point", 0, true),
                  item("@", "Center Time", 700, true),
                  item("1", "Marker 1", 0, false),
                  item("2", "Marker 2", 1200, true),
                  item("3", "Marker 3", 0, false),
                  item("Ds", "Data Buffer Start", DataStart, true),
                  item("De", "Data Buffer End", DataEnd, true)};
}
constexpr int32_t RefCustom = 0, RefTrigger = 1, RefCentre = 2, RefMarker2 = 4, RefMarker3 = 5,
                  RefDataStart = 6, RefDataEnd = 7;

// The status service answering every message box with Answer; a fake file system with
// FreeBytes in 4096-byte blocks, from which, with diskFills, the files of the temporary folder
// take their blocks as on a real disk; a temporary destination folder.
class DialogHarness
{
public:
    void Start()
    {
        ResetChannelModes();
        ResetCaptureScale();
        ResetShellGlobals();
        ResetThemes();
        SetNumberFormat(TNumberFormat{});
        animan.ModalRunner = [this](QDialog &D) {
            auto *box = qobject_cast<QMessageBox *>(&D);
            messages.push_back(box ? box->text() : D.windowTitle());
            if (box) {
                const QString caption = answer == mrOk ? "OK" : answer == mrYes ? "Yes" : "Cancel";
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove(u'&') == caption) {
                        b->click();
                        break;
                    }
                return answer;
            }
            return OnDialog ? OnDialog(D) : int(mrCancel);
        };
        SetDiskSpaceSource([this](const QString &, TDiskGeometry &G, QString &Error) {
            if (freeBytes < 0) {
                Error = QStringLiteral("no statvfs");
                return false;
            }
            G.SectorsPerCluster = 1;
            G.BytesPerSector = 4096;
            G.FreeClusters =
                std::max<int64_t>(freeBytes / 4096 - (diskFills ? usedBlocks() : 0), 0);
            G.TotalClusters = G.FreeClusters + 1;
            return true;
        });
        FillTimeSpans(-500, 3000);
    }
    void Stop()
    {
        SetDiskSpaceSource({});
        TTimeSpans.clear();
        ResetCaptureScale();
        ResetShellGlobals();
    }

    QString path(const QString &Name) const { return dir.path() + u'/' + Name; }
    int64_t usedBlocks() const
    {
        int64_t n = 0;
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files))
            n += (f.size() + 4095) / 4096;
        return n;
    }
    static QByteArray fileBytes(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Golden text (LF) with CR LF line ends, as the dialog writes it.
    static QByteArray goldenCrLf(const QString &Name)
    {
        QString g = Golden(Name);
        g.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return g.toUtf8();
    }
    // A dialog over Signal, shown, writing to Name in the temporary folder.
    template <class T> std::unique_ptr<T> open(TSignal &Signal, const QString &Name)
    {
        auto d = std::make_unique<T>(env);
        d->xpath = path(Name);
        d->SetSignal(&Signal);
        d->show();
        settle();
        return d;
    }
    // The status windows of a size pass (shown late, closed at once) go at the next tick, and
    // give the dialog back its input.
    void settle()
    {
        clock.advance(2000);
        animan.Tick();
        clock.advance(2000);
        animan.Tick();
    }
    void click(QAbstractButton *B)
    {
        B->click();
        settle();
    }

    FakeClock clock;
    TAniman animan;
    TExportEnvironment env;
    QTemporaryDir dir;
    int answer = mrOk;
    int64_t freeBytes = int64_t(1) << 40;
    bool diskFills = false;
    QStringList messages;
    std::function<int(QDialog &)> OnDialog;
};

class DialogTest : public ::testing::Test, public DialogHarness
{
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};

} // namespace kel::test
