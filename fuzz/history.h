#pragma once

// A capture history in a temporary folder beside a project, with silent message boxes and
// status windows, for the harnesses of the history's files.

#include "acquisition/Captureman.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/diskspace.h"
#include "core/folderstatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace kel::fuzz {

class TSilentStatus : public TFolderStatusHook
{
public:
    int32_t Open(uint8_t, int32_t, int32_t, int32_t, const QString &, const QString &) override
    {
        return 1;
    }
    bool SetText(int32_t, uint8_t, const QString &, bool) override { return false; }
    bool SetValue(int32_t, uint8_t, int32_t, bool) override { return false; }
    int32_t Close(int32_t, int32_t) override { return 1; }
    int MessageDlg(const QString &, int, uint32_t) override { return 6; } // Yes
};

struct THistory
{
    static constexpr const char *Tag = "$5A3C1001-$00";

    THistory()
    {
        if (!dir.isValid())
            std::abort();
        SetFolderStatusHook(&status);
        SetDiskSpaceSource([](const QString &, TDiskGeometry &G, QString &) {
            G.SectorsPerCluster = 1;
            G.BytesPerSector = 1;
            G.FreeClusters = int64_t(1) << 40;
            G.TotalClusters = int64_t(1) << 40;
            return true;
        });
        ProjectPath = dir.path() + QStringLiteral("/proj.kmdat");
    }
    // A history of the project, loaded as a project load does (track file included).
    void Load(TCapman &Man) const { Man.LoadFromCfg(Tcfg(), ProjectPath, true, Tag); }
    static QString FileOf(const TCapman &Man, int64_t Id)
    {
        return Man.Folder + Man.FilePrefix + QString::number(Id);
    }
    // False when the file cannot be made (a name the file system refuses).
    static bool Write(const QString &Path, const QByteArray &Bytes)
    {
        QFile f(Path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(Bytes) == Bytes.size();
    }
    // Removes every file of the history folder.
    static void Empty(const TCapman &Man)
    {
        QDir folder(Man.Folder);
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
    }

    QTemporaryDir dir;
    TSilentStatus status;
    QString ProjectPath;
};

} // namespace kel::fuzz
