#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kel {

// One bookmark of the capture history; the deletion keep list reads only the capture id.
struct TBMrecord
{
    int64_t Id = 0;   // capture id
    int64_t Date = 0; // milliseconds since 1899-12-30
};
using TBMarray = std::vector<TBMrecord>;

// The number of files matching Mask (a folder followed by a file pattern with * and ?;
// a final ".*" also matches names without an extension) whose extension is a decimal
// number.
int32_t CountNumberedFiles(const QString &Mask);

// Deletes capture-history files of Folder ("{$????????-$??}.*") with a progress window
// bearing Caption. Mode 0 deletes every such file; modes 1 to 4 consider only capture
// files (extension a decimal capture id), never the track or discard file: 1 deletes
// those in Keep, 2 those not in Keep, 3 all but Number, 4 only Number. Files that cannot
// be deleted are counted in Failed (when given) and reported. With RemoveFolder the
// folder is removed when it is empty afterwards. True when the user cancelled, or when
// Folder does not exist.
bool DeleteHistoryFiles(const QString &Folder, const QString &Caption, const TBMarray &Keep,
                        int32_t Mode, bool RemoveFolder, int64_t Number, int32_t *Failed = nullptr);

} // namespace kel
