#include "ScheduleSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CliError.h"
#include "ScheduleFile.h"

namespace tarvimo::cli {

std::string ScheduleFileFor(const TCliOptions& options) {
    return options.file.empty() ? ScheduleFilePath() : options.file;
}

void LoadSchedule(TScheduleTable& table, const std::string& path) {
    const auto failure = [&](const std::string& reason) {
        return TCommandError("cannot read schedule file \"" + path + "\": " + reason);
    };
    // The load reports a missing file the way the window needs it; here the user gets the
    // system's own reason, checked before the table is touched.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw failure(std::strerror(errno));
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular) throw failure("not a regular file");

    TScheduleTable loaded;
    try {
        LoadDelimitedFile(loaded, path, kScheduleDelimiter);
    } catch (const std::exception& error) {
        throw failure(error.what());
    }
    table = std::move(loaded);
}

TFileStamp TFileStamp::Of(const std::string& path) {
    TFileStamp stamp;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    return stamp;
}

bool TFileStamp::operator==(const TFileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

}  // namespace tarvimo::cli
