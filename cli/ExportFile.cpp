/*
 * Puts a text under its final name in one step, so that a reader finds either the old content or
 * the whole new one. The bytes go into a hidden temporary file in the same folder, because rename
 * cannot cross file systems. Once that file exists, each failing step removes it and throws an
 * error naming the final path.
 */
#include "cli/ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/CliError.h"

namespace tarvimo::cli {

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw TCommandError("cannot write \"" + path + "\": " + std::strerror(error));
}

// The bits a plain new file gets under the process's umask, as an editor would write it.
mode_t NewFileMode() {
    // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void WriteExportFile(const std::string& folder, const std::string& name, std::string_view text) {
    const std::string path = folder + "/" + name;
    std::string temp = folder + "/." + name + ".XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) Fail(path, errno);
    temp = buffer.data();
    const auto failAndRemove = [&](int error) {
        unlink(temp.c_str());
        Fail(path, error);
    };
    if (fchmod(fd, NewFileMode()) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        close(fd);
        failAndRemove(error);
    }
    // write may take only part of the bytes, so the loop goes on from `done`.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            close(fd);
            failAndRemove(error);
        }
        done += static_cast<std::size_t>(written);
    }
    // A full disk may show only when the bytes reach it.
    if (fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        failAndRemove(error);
    }
    if (close(fd) != 0) failAndRemove(errno);
    if (rename(temp.c_str(), path.c_str()) != 0) failAndRemove(errno);
}

}  // namespace tarvimo::cli
