#include "core/diskspace.h"

#include "core/foldermacros.h"
#include "core/folderstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

namespace kel {

int64_t DiskClusterSize = 1;
int64_t DiskFreeBytes = 0;

namespace {

TDiskSpaceSource s_source;

// A folder that does not exist yet will be made on the file system of its nearest
// existing parent, which is what a drive letter stood for.
QString nearestExisting(const QString &Folder)
{
    QString p = QDir::cleanPath(
        QFileInfo(Folder.isEmpty() ? QStringLiteral(".") : NormalizeSeparators(Folder))
            .absoluteFilePath());
    while (!QFileInfo::exists(p) && p != QLatin1String("/")) {
        p = QFileInfo(p).path();
    }
    return p;
}

bool statvfsSource(const QString &Folder, TDiskGeometry &Out, QString &Error)
{
    struct statvfs st
    {};
    if (statvfs(QFile::encodeName(nearestExisting(Folder)).constData(), &st) != 0) {
        Error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    Out.SectorsPerCluster = 1;
    Out.BytesPerSector = static_cast<int64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
    Out.FreeClusters = static_cast<int64_t>(st.f_bavail);
    Out.TotalClusters = static_cast<int64_t>(st.f_blocks);
    return true;
}

int64_t saturatingProduct(int64_t A, int64_t B)
{
    if (A <= 0 || B <= 0) {
        return 0;
    }
    return A > std::numeric_limits<int64_t>::max() / B ? std::numeric_limits<int64_t>::max()
                                                       : A * B;
}

} // namespace

void SetDiskSpaceSource(TDiskSpaceSource Source)
{
    s_source = std::move(Source);
}

bool ReadDiskSpace(const QString &Folder, int64_t &FreeBytes, int64_t &ClusterSize, QString &Error)
{
    FreeBytes = 0;
    ClusterSize = 1;
    TDiskGeometry g;
    if (!(s_source ? s_source(Folder, g, Error) : statvfsSource(Folder, g, Error)))
        return false;
    ClusterSize = saturatingProduct(g.SectorsPerCluster, g.BytesPerSector);
    if (ClusterSize == 0)
        ClusterSize = 1;
    FreeBytes = saturatingProduct(g.FreeClusters, ClusterSize);
    return true;
}

bool QueryDiskSpace(const QString &Folder, int64_t &BytesPerSector)
{
    DiskClusterSize = 1;
    DiskFreeBytes = 0;
    TDiskGeometry g;
    QString error;
    const bool ok = s_source ? s_source(Folder, g, error) : statvfsSource(Folder, g, error);
    if (!ok) {
        FolderMessage(error, 2);
        return false;
    }
    BytesPerSector = g.BytesPerSector;
    DiskClusterSize = saturatingProduct(g.SectorsPerCluster, g.BytesPerSector);
    if (DiskClusterSize == 0) {
        DiskClusterSize = 1;
    }
    DiskFreeBytes = saturatingProduct(g.FreeClusters, DiskClusterSize);
    return true;
}

} // namespace kel
