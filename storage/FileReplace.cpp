#include "storage/FileReplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

#include "storage/FileAccess.h"
#include "storage/FileError.h"
#include "storage/FileText.h"
#include "storage/SaveRecovery.h"

namespace tarvimo {

namespace {

using Clock = std::chrono::steady_clock;

class TFlushTimer {
public:
    explicit TFlushTimer(TSaveTiming* timing) : timing_(timing), start_(Clock::now()) {}
    ~TFlushTimer() {
        if (timing_) timing_->flush += Clock::now() - start_;
    }
    TFlushTimer(const TFlushTimer&) = delete;
    TFlushTimer& operator=(const TFlushTimer&) = delete;

private:
    TSaveTiming* timing_;
    Clock::time_point start_;
};

// Bytes already in memory, as one piece.
class TBytesInMemory final : public TByteSource {
public:
    explicit TBytesInMemory(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Size() const override { return bytes_.size(); }
    bool ForEachPiece(const std::function<bool(std::string_view)>& piece) const override {
        return piece(bytes_);
    }

private:
    std::string_view bytes_;
};

std::uint64_t DigestOfSource(const TByteSource& bytes) {
    TContentDigest digest;
    bytes.ForEachPiece([&](std::string_view piece) {
        digest.Add(piece);
        return true;
    });
    return digest.Value();
}

bool WriteSource(int fd, const TByteSource& bytes) {
    off_t offset = 0;
    return bytes.ForEachPiece([&](std::string_view piece) {
        if (!WriteAll(fd, piece, offset)) return false;
        offset += static_cast<off_t>(piece.size());
        return true;
    });
}

void NoteWritten(TFileVersion* written, int fd, const TByteSource& bytes) {
    if (!written) return;
    *written = TFileVersion::Stat(fd);
    written->digest = DigestOfSource(bytes);
}

// A second descriptor, for reading, of the file the locked one holds (which may be open
// for writing only); -1 with errno set when the name no longer leads to it.
int OpenLockedForReading(const std::string& target, const struct stat& locked, struct stat& info) {
    TFd reader(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (reader.Get() < 0 || ::fstat(reader.Get(), &info) != 0) return -1;
    if (info.st_dev != locked.st_dev || info.st_ino != locked.st_ino) {
        errno = EAGAIN;
        return -1;
    }
    return reader.Release();
}

// The bytes of the file the locked descriptor holds.
bool ReadLockedFile(const std::string& target, const struct stat& locked, std::string& bytes) {
    struct stat info {};
    TFd reader(OpenLockedForReading(target, locked, info));
    return reader.Get() >= 0 && ReadAll(reader.Get(), bytes, info.st_size);
}

// Their digest, read in pieces: the old file is not held whole beside the new bytes.
bool DigestLockedFile(const std::string& target, const struct stat& locked, std::uint64_t& digest) {
    struct stat info {};
    TFd reader(OpenLockedForReading(target, locked, info));
    if (reader.Get() < 0) return false;
    TContentDigest content;
    // On the stack: a heap block taken above the new bytes would keep them from going
    // back to the system once the save is done.
    std::array<char, 64 * 1024> piece;
    for (;;) {
        const ssize_t got = ::read(reader.Get(), piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        content.Add(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
    digest = content.Value();
    return true;
}

[[noreturn]] void ThrowChanged(const std::string& shownName) {
    throw TFileChanged("Datei \"" + ValidUtf8(shownName) +
                       "\" wurde inzwischen von au\xC3\x9F"
                       "en ge\xC3\xA4ndert und nicht \xC3\xBC"
                       "berschrieben.");
}

void CheckExpected(const TFileVersion& expected, int existing, const struct stat& old,
                   const std::string& target, const std::string& shownName) {
    if (!expected.exists) {
        if (existing >= 0) ThrowChanged(shownName);
        return;
    }
    if (existing < 0 || !TFileVersion::Stat(existing).SameStamp(expected)) ThrowChanged(shownName);
    if (expected.digest == 0) return;
    std::uint64_t digest = 0;
    if (!DigestLockedFile(target, old, digest)) ThrowCannotCreate(shownName, errno);
    if (digest != expected.digest) ThrowChanged(shownName);
}

enum class TNewFile { Written, Refused, Failed, Appeared };

// Gives the fully written temp file the name of a file that did not exist, and only if
// it still does not: of several savers creating the file at once exactly one succeeds,
// and no later one replaces what the first wrote. -1 with errno EEXIST when a file took
// the name meanwhile.
int PlaceAsNewFile(const std::string& tempPath, const std::string& target) {
    if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // A file system without it (NFS): a hard link is made only where no name is.
    if (::link(tempPath.c_str(), target.c_str()) == 0) {
        ::unlink(tempPath.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return -1;
    // Nor hard links: the name is claimed by an empty file of our own, created
    // exclusively and locked as a save's file is, which the rename then replaces. Another
    // saver finds it and waits for the lock; it never replaces it unseen.
    TFd claim(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (claim.Get() < 0) return -1;
    ::flock(claim.Get(), LOCK_EX | LOCK_NB);
    if (::rename(tempPath.c_str(), target.c_str()) == 0) return 0;
    const int error = errno;
    ::unlink(target.c_str());
    errno = error;
    return -1;
}

// The new bytes in a temp file beside `target`, renamed over it, or (without `old`)
// placed only where no file is (Appeared: one came meanwhile). `beforePlacing` runs once
// the bytes are on disk, right before they take the name; what it throws leaves nothing
// behind. On Refused (a folder that takes no new file), Failed and Appeared, errno tells
// why and nothing was changed.
TNewFile WriteNewFile(const std::string& target, const TByteSource& bytes, const struct stat* old,
                      const TReplaceOptions& options, bool& writeError,
                      const std::function<void()>& beforePlacing = {}) {
    writeError = false;
    RemoveLeftoverTemporaries(target);
    std::string tempPath;
    const mode_t mode = old ? 0600 : 0666;  // a new file takes the umask
    // The temp file's lock is held until it has its place: no other save's cleaning takes
    // it for a leftover.
    TFd temp(CreateLockedTemporary(target, mode, tempPath));
    if (temp.Get() < 0) return RefusesNewFile(errno) ? TNewFile::Refused : TNewFile::Failed;

    auto fail = [&](bool write) {
        const int error = errno;
        temp.Reset();
        ::unlink(tempPath.c_str());
        errno = error;
        writeError = write;
        return TNewFile::Failed;
    };
    if (!WriteSource(temp.Get(), bytes)) return fail(true);
    if (old) {
        ::fchmod(temp.Get(), old->st_mode & 07777);
        // Keeps the owner when we may (root saving another user's schedule); otherwise
        // the file becomes ours, as any new file would.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(temp.Get(), old->st_uid, old->st_gid) != 0) {
            // not ours to give away: the new file keeps us as its owner
        }
    }
    {
        TFlushTimer flush(options.timing);
        if (::fsync(temp.Get()) != 0) return fail(true);
    }
    if (beforePlacing) {
        try {
            beforePlacing();
        } catch (...) {
            fail(false);
            throw;
        }
    }
    if ((old ? ::rename(tempPath.c_str(), target.c_str()) : PlaceAsNewFile(tempPath, target)) != 0) {
        const int error = errno;
        fail(false);
        errno = error;
        if (error == EEXIST && !old) return TNewFile::Appeared;
        return RefusesNewFile(error) ? TNewFile::Refused : TNewFile::Failed;
    }
    NoteWritten(options.written, temp.Get(), bytes);
    // The bytes are flushed; a close that reports an error now has lost nothing.
    temp.Reset();
    TFlushTimer flush(options.timing);
    SyncDirectory(DirectoryOf(target));
    return TNewFile::Written;
}

// The folder takes no new file but the file may be written: rewrite it where it is,
// with its old bytes kept in the state folder until the new ones are on disk, and put
// back from memory when the new ones cannot all be written.
void RewriteInPlace(int fd, const std::string& target, const struct stat& old, const TByteSource& bytes,
                    const TReplaceOptions& options, const std::string& shownName) {
    std::string oldBytes;
    // Without the old bytes in hand there is nothing to fall back on: the file stays.
    if (!ReadLockedFile(target, old, oldBytes)) ThrowCannotCreate(shownName, errno);
    TRecoveryCopy copy(target, oldBytes, bytes.Size(), DigestOfSource(bytes));
    if (WriteSource(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.Size())) == 0) {
        TFlushTimer flush(options.timing);
        if (::fsync(fd) == 0) {
            copy.Discard();
            NoteWritten(options.written, fd, bytes);
            return;
        }
    }
    // When even the old bytes do not go back, the copy stays for the next start.
    if (WriteAll(fd, oldBytes, 0) && ::ftruncate(fd, static_cast<off_t>(oldBytes.size())) == 0 &&
        ::fsync(fd) == 0)
        copy.Discard();
    ThrowWriteError();
}

// Under the save's exclusive lock: no other save picks the same name meanwhile.
std::string KeepBackup(const std::string& target, const struct stat& old) {
    const std::string backup = NextBackupPath(target);
    std::string bytes;
    if (!ReadLockedFile(target, old, bytes)) ThrowCannotCreate(AbsolutePath(backup), errno);
    // As private as the file whose bytes it holds.
    bool writeError = false;
    if (WriteNewFile(backup, TBytesInMemory(bytes), &old, {}, writeError) != TNewFile::Written) {
        if (writeError) ThrowWriteError();
        ThrowCannotCreate(AbsolutePath(backup), errno);
    }
    return backup;
}

// One try; false when a file took the name of one that did not exist while the new bytes
// were written, and the caller expected no version (the next try replaces it as a file
// that exists).
bool TryReplace(const std::string& target, const std::string& shownName, const TByteSource& bytes,
                const TReplaceOptions& options) {
    // An existing file is opened for writing first: that is where a read-only file fails,
    // and its exclusive lock keeps another save (and any load) out until ours is done.
    struct stat old {};
    TFd existing;
    if (::lstat(target.c_str(), &old) == 0) {
        existing.Reset(OpenLocked(target, O_WRONLY, LOCK_EX, old));
        if (existing.Get() < 0) ThrowCannotCreate(shownName, errno);
    } else if (errno != ENOENT) {
        ThrowCannotCreate(shownName, errno);
    }
    // As late as can be: a program that takes no lock (an editor, a shell's redirection)
    // may start writing the file while ours are written, and must still be seen.
    bool checked = false;
    if (options.backupWritten) options.backupWritten->clear();
    const auto checkAndKeep = [&] {
        if (std::exchange(checked, true)) return;
        if (options.expected) CheckExpected(*options.expected, existing.Get(), old, target, shownName);
        if (options.keepBackup && existing.Get() >= 0) {
            std::string backup = KeepBackup(target, old);
            if (options.backupWritten) *options.backupWritten = std::move(backup);
        }
    };
    if (existing.Get() >= 0 && old.st_nlink > 1) {
        checkAndKeep();
        RewriteInPlace(existing.Get(), target, old, bytes, options, shownName);
        return true;
    }

    bool writeError = false;
    switch (WriteNewFile(target, bytes, existing.Get() >= 0 ? &old : nullptr, options, writeError,
                         checkAndKeep)) {
        case TNewFile::Written:
            return true;
        case TNewFile::Appeared:
            // Not the version the caller read: theirs stays.
            if (options.expected) ThrowChanged(shownName);
            return false;
        case TNewFile::Refused:
            if (existing.Get() >= 0) {
                checkAndKeep();
                RewriteInPlace(existing.Get(), target, old, bytes, options, shownName);
                return true;
            }
            ThrowCannotCreate(shownName, errno);
        case TNewFile::Failed:
            if (writeError) ThrowWriteError();
            ThrowCannotCreate(shownName, errno);
    }
    return true;
}

}  // namespace

void ReplaceFileBytes(const std::string& fileName, std::string_view bytes, const TReplaceOptions& options) {
    ReplaceFileBytes(fileName, TBytesInMemory(bytes), options);
}

void ReplaceFileBytes(const std::string& fileName, const TByteSource& bytes, const TReplaceOptions& options) {
    const std::string shownName = AbsolutePath(fileName);
    std::string target;
    if (!ResolveLinks(fileName, target)) ThrowCannotCreate(shownName, errno);
    // A file that keeps appearing and vanishing under our hands is in use.
    for (int attempt = 0; attempt < 10; ++attempt)
        if (TryReplace(target, shownName, bytes, options)) return;
    ThrowCannotCreate(shownName, EBUSY);
}

}  // namespace tarvimo
