/*
 * Keeps the old bytes of a file in a flushed copy while it is rewritten in place, and settles an
 * interrupted rewrite from that copy. The TRecoveryCopy constructor must finish before the target
 * is touched, and Discard follows once the rewrite is settled. RecoverInterruptedSave derives the
 * same copy path, locks the target and compares its content with the size and digest in the copy's
 * header. A match is kept, anything else is overwritten with the old bytes, and only then does the
 * copy go.
 */
#include "storage/SaveRecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "storage/FileAccess.h"
#include "storage/FileError.h"
#include "storage/FileText.h"
#include "storage/FileVersion.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo {

namespace {

// First line: a mark, the size and digest of the new bytes the save was writing; then
// the schedule file's path, a NUL (no path holds one), and the old bytes.
constexpr const char* kHeaderFormat = "tarvimo-rewrite 1 %" PRIu64 " %016" PRIx64 "\n";

// oldBytes is a view into the string given to ParseCopy, which must outlive it unchanged.
struct TCopyContent {
    std::string target;
    std::uint64_t newSize = 0;
    std::uint64_t newDigest = 0;
    std::string_view oldBytes;
};

bool ParseCopy(const std::string& bytes, TCopyContent& content) {
    const auto lineEnd = bytes.find('\n');
    if (lineEnd == std::string::npos) return false;
    const std::string line = bytes.substr(0, lineEnd + 1);
    if (std::sscanf(line.c_str(), "tarvimo-rewrite 1 %" SCNu64 " %" SCNx64 "\n", &content.newSize,
                    &content.newDigest) != 2)
        return false;
    const auto pathEnd = bytes.find('\0', lineEnd + 1);
    if (pathEnd == std::string::npos) return false;
    content.target = bytes.substr(lineEnd + 1, pathEnd - lineEnd - 1);
    // The rest is taken as it is: the old bytes may hold line ends and NULs, since both separators
    // were found before them.
    content.oldBytes = std::string_view(bytes).substr(pathEnd + 1);
    return true;
}

[[noreturn]] void ThrowCannotRestore(const std::string& fileName, int error) {
    throw TFileError(
        FileErrorText("Unterbrochenes Speichern von \"%s\" kann nicht r\xC3\xBC"
                      "ckg\xC3\xA4ngig gemacht werden. %s",
                      fileName, error));
}

// Cutting to length removes the tail of a longer file: 100 bytes written over 140 leave 40 to
// drop. The flush comes last so that it covers the bytes and the new size.
bool WriteWholeFile(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
           ::fsync(fd) == 0;
}

}  // namespace

std::string RecoveryCopyPath(const std::string& fileName) {
    const std::string dir = UserStateDirectory();
    if (dir.empty()) return {};
    char name[64];
    // The name takes 8 + 16 + 5 characters and a NUL, 30 bytes of the 64.
    std::snprintf(name, sizeof name, "rewrite-%016" PRIx64 ".copy", DigestOf(CanonicalPath(fileName)));
    return dir + name;
}

TRecoveryCopy::TRecoveryCopy(const std::string& target, std::string_view oldBytes, std::string_view newBytes)
    : TRecoveryCopy(target, oldBytes, newBytes.size(), DigestOf(newBytes)) {}

TRecoveryCopy::TRecoveryCopy(const std::string& target, std::string_view oldBytes, std::uint64_t newSize,
                             std::uint64_t newDigest)
    : path_(RecoveryCopyPath(target)) {
    // Without a state folder the copy has no place, so the constructor throws and the rewrite does
    // not begin.
    if (path_.empty()) ThrowCannotCreate(UserStateDirectory() + "rewrite-*.copy", ENOENT);
    const std::string dir = DirectoryOf(path_);
    if (!CreatePlaceDirectory(dir)) ThrowCannotCreate(path_, errno);

    char header[96];
    std::snprintf(header, sizeof header, kHeaderFormat, newSize, newDigest);
    std::string bytes = header;
    bytes += CanonicalPath(target);
    bytes += '\0';
    bytes.append(oldBytes);

    // Whole or not at all: written beside its place and renamed into it once flushed.
    RemoveLeftoverTemporaries(path_);
    std::string tempPath;
    TFd temp(CreateLockedTemporary(path_, 0600, tempPath));
    if (temp.Get() < 0) ThrowCannotCreate(path_, errno);
    // Flushed before the rename, or a power cut could leave the final name on incomplete content.
    if (!WriteAll(temp.Get(), bytes, 0) || ::fsync(temp.Get()) != 0 ||
        ::rename(tempPath.c_str(), path_.c_str()) != 0) {
        // Kept before unlink, which may change errno.
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowCannotCreate(path_, error);
    }
    // The rename is an entry in the folder, so the folder is flushed too before the caller starts
    // rewriting.
    SyncDirectory(dir);
}

// There is no destructor that does this: leaving by an exception keeps the copy for recovery.
// Clearing path_ makes a second call do nothing.
void TRecoveryCopy::Discard() {
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    path_.clear();
}

TRecovery RecoverInterruptedSave(const std::string& fileName) {
    TRecovery result;
    const std::string copyPath = RecoveryCopyPath(fileName);
    // This look takes no lock, so the copy may belong to a running save; opening it under the lock
    // below settles that.
    if (copyPath.empty() || ::access(copyPath.c_str(), F_OK) != 0) return result;
    result.copyPath = copyPath;
    const std::string target = CanonicalPath(fileName);

    // A save going on holds this lock until its copy is gone again.
    struct stat info {};
    TFd file(OpenLocked(target, O_WRONLY, LOCK_EX, info));
    if (file.Get() < 0) ThrowCannotRestore(target, errno);

    std::string bytes;
    {
        TFd copy(::open(copyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (copy.Get() < 0) {
            // A fresh result, because copyPath is already set in the other one.
            if (errno == ENOENT) return TRecovery{};  // that save ended while we waited
            ThrowCannotRestore(target, errno);
        }
        if (!ReadAll(copy.Get(), bytes, 0)) ThrowCannotRestore(target, errno);
    }
    TCopyContent content;
    // A copy of another file (two paths with one digest) or one cut by a damaged disk is
    // not ours to put anywhere.
    if (!ParseCopy(bytes, content) || content.target != target) ThrowCannotRestore(target, EINVAL);

    std::string now;
    {
        // The locked descriptor is write-only, so reading needs a second one. Closing it does not
        // release the flock, which belongs to the first open.
        TFd reader(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (reader.Get() < 0 || !ReadAll(reader.Get(), now, info.st_size)) ThrowCannotRestore(target, errno);
    }
    // If 140 bytes were being rewritten to 100 and the file still has 140, the sizes differ and
    // the old bytes return, even when the first 100 are already new.
    if (now.size() == content.newSize && DigestOf(now) == content.newDigest) {
        result.outcome = TRecovery::Finished;
    } else {
        // A failure throws before the unlink below, so the copy is still there for another try.
        if (!WriteWholeFile(file.Get(), content.oldBytes)) ThrowCannotRestore(target, errno);
        result.outcome = TRecovery::Restored;
    }
    ::unlink(copyPath.c_str());
    // A copy that came back after a power cut would no longer match the file and would undo a
    // later save.
    SyncDirectory(DirectoryOf(copyPath));
    return result;
}

}  // namespace tarvimo
