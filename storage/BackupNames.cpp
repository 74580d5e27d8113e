/*
 * Picks the name for a file's next backup from what stands beside it. Nothing is created or
 * reserved, so two calls with no write between them can give the same name.
 */
#include "storage/BackupNames.h"

#include <sys/stat.h>

#include <cerrno>
#include <tuple>

namespace tarvimo {

std::string BackupPath(const std::string& path, int index) {
    if (index == 0) return path + std::string(kBackupSuffix);
    return path + "." + std::to_string(index) + std::string(kBackupSuffix);
}

std::string NextBackupPath(const std::string& path) {
    int oldest = -1;
    struct timespec oldestTime {};
    for (int index = 0; index < kKeptBackups; ++index) {
        const std::string name = BackupPath(path, index);
        struct stat info {};
        // lstat looks at a link itself, so one that points nowhere still counts as taken.
        if (::lstat(name.c_str(), &info) != 0) {
            // Anything but a missing name (no permission to look) is left alone.
            if (errno == ENOENT) return name;
            continue;
        }
        if (oldest < 0 || std::tie(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) <
                              std::tie(oldestTime.tv_sec, oldestTime.tv_nsec)) {
            oldest = index;
            oldestTime = info.st_mtim;
        }
    }
    // With no name free and none that could be looked at, the first one is the answer.
    return BackupPath(path, oldest < 0 ? 0 : oldest);
}

}  // namespace tarvimo
