#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace kel {

// The result of the last QueryDiskSpace.
extern int64_t DiskClusterSize; // at least 1
extern int64_t DiskFreeBytes;

// What the platform reports for the file system of a folder.
struct TDiskGeometry
{
    int64_t SectorsPerCluster = 0;
    int64_t BytesPerSector = 0;
    int64_t FreeClusters = 0;
    int64_t TotalClusters = 0;
};

// Reads the geometry of the file system holding Folder; false with the system's reason
// in Error. The default asks statvfs on the nearest existing folder of the path (the
// current folder for an empty path); tests install their own.
using TDiskSpaceSource =
    std::function<bool(const QString &Folder, TDiskGeometry &Out, QString &Error)>;
void SetDiskSpaceSource(TDiskSpaceSource Source);

// Free space and cluster size of the file system holding Folder into DiskFreeBytes and
// DiskClusterSize. On failure shows the system's reason and leaves them at 0 and 1.
bool QueryDiskSpace(const QString &Folder, int64_t &BytesPerSector);

// The same read without a message and without touching the globals above: False (with the
// system's reason in Error) when the file system cannot tell.
bool ReadDiskSpace(const QString &Folder, int64_t &FreeBytes, int64_t &ClusterSize, QString &Error);

} // namespace kel
