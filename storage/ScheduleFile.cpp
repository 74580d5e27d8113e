#include "ScheduleFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "FileText.h"

namespace tarvimo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kWriteError = "Stream-Schreibfehler";
constexpr std::string_view kReadError = "Stream-Lesefehler";

[[noreturn]] void ThrowCannotCreate(const std::string& fileName, int error) {
    throw TFileError(FileErrorText("Datei \"%s\" kann nicht erstellt werden. %s", fileName, error));
}

[[noreturn]] void ThrowCannotOpen(const std::string& fileName, int error) {
    throw TFileError(FileErrorText("Datei \"%s\" kann nicht ge\xC3\xB6" "ffnet werden. %s", fileName, error));
}

[[noreturn]] void ThrowWriteError() { throw TFileError(std::string(kWriteError)); }

// Closes on scope exit; the lock of an flock goes with the descriptor.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// An flock that gives up after kFileLockWait, the way a file held open elsewhere fails.
bool LockWithin(int fd, int operation) {
    const auto deadline = Clock::now() + kFileLockWait;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens and locks the file the name refers to now. A save that renames a new file over
// the name while we wait for the lock leaves us with the old one: then start again.
int OpenLocked(const std::string& path, int flags, int lockOperation, struct stat& info) {
    for (int attempt = 0;; ++attempt) {
        TFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.Get() < 0) return -1;
        if (::fstat(fd.Get(), &info) != 0) return -1;
        if (!S_ISREG(info.st_mode)) {
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        if (!LockWithin(fd.Get(), lockOperation)) return -1;
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && SameFile(now, info)) {
            ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
            return fd.Release();
        }
        if (attempt >= 100) {
            errno = EWOULDBLOCK;
            return -1;
        }
    }
}

bool ReadAll(int fd, std::string& out, off_t sizeHint) {
    out.clear();
    std::size_t capacity = static_cast<std::size_t>(std::max<off_t>(sizeHint, 0)) + 1;
    out.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    out.resize(used);
    return true;
}

bool WriteAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
    return true;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
    cwd.resize(std::strlen(cwd.c_str()));
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows the name through symbolic links to the file a save must replace, which may not
// exist yet (a link to a file still to be created). Only the last component matters:
// the new file is made beside the target and renamed over it.
bool ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return false;
        link.resize(static_cast<std::size_t>(length));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        target = link.front() == '/' ? link : DirectoryOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// A fresh name beside the target, created exclusively so no other file is ever touched.
int CreateTemporary(const std::string& target, mode_t mode, std::string& tempPath) {
    static unsigned counter = 0;
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long tag =
            static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20) ^ ++counter;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08lx.tmp", tag & 0xFFFFFFFFul);
        tempPath = dir + "." + base + suffix;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncDirectory(const std::string& dir) {
    // The rename is only durable once the directory is; a directory that cannot be opened
    // for this leaves the file replaced all the same.
    TFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

bool RefusesNewFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

class TFlushTimer {
public:
    explicit TFlushTimer(TSaveTiming* timing) : timing_(timing), start_(Clock::now()) {}
    ~TFlushTimer() {
        if (timing_) timing_->flush += Clock::now() - start_;
    }

private:
    TSaveTiming* timing_;
    Clock::time_point start_;
};

// The directory refuses new files but the file may be written: rewrite it where it is.
// The old bytes are kept in memory and put back if the new ones cannot all be written.
void RewriteInPlace(int fd, const std::string& target, std::string_view bytes, TSaveTiming* timing) {
    std::string old;
    bool haveOld = false;
    {
        TFd reader(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (reader.Get() >= 0 && ::fstat(reader.Get(), &info) == 0) haveOld = ReadAll(reader.Get(), old, info.st_size);
    }
    if (WriteAll(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) {
        TFlushTimer flush(timing);
        if (::fsync(fd) == 0) return;
    }
    if (haveOld && WriteAll(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) ::fsync(fd);
    ThrowWriteError();
}

// Where the lines of a text end: CR, LF or CR LF each end a line, LF CR is two ends.
// Calls onLine(line) for every line; the text stops at its first NUL.
template <typename OnLine>
void CutLines(std::string_view text, OnLine&& onLine) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* nextCr = nullptr;
    const char* nextLf = nullptr;
    auto find = [end](const char* from, char c) {
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    };
    while (p < end) {
        if (nextCr < p) nextCr = find(p, '\r');
        if (nextLf < p) nextLf = find(p, '\n');
        const char* lineEnd = std::min(nextCr, nextLf);
        onLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        if (lineEnd == end) break;
        p = lineEnd + 1;
        if (*lineEnd == '\r' && p < end && *p == '\n') ++p;
    }
}

template <typename OnField>
void ForEachField(std::string_view line, char delimiter, OnField&& onField) {
    for (;;) {
        const void* hit = std::memchr(line.data(), delimiter, line.size());
        if (!hit) break;
        const auto length = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
        onField(line.substr(0, length));
        line.remove_prefix(length + 1);
    }
    onField(line);
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view line, char delimiter) {
    std::vector<std::string> fields;
    ForEachField(line, delimiter, [&](std::string_view field) { fields.emplace_back(field); });
    return fields;
}

namespace {

// The bytes of a save, sized first so they are one allocation.
using TFileBytes = std::vector<char>;

TFileBytes FormatFileBytes(const TScheduleTable& table, char delimiter) {
    const auto cells = table.ReadCells();
    const int rows = table.RowCount();
    const int cols = table.ColCount();
    std::size_t size = 0;
    for (int r = 0; r < rows; ++r) {
        size += static_cast<std::size_t>(cols - 1) + 2;
        for (int c = 0; c < cols; ++c) size += cells.Cell(c, r).size();
    }
    TFileBytes bytes(size);
    char* out = bytes.data();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c > 0) *out++ = delimiter;
            const std::string_view cell = cells.Cell(c, r);
            std::memcpy(out, cell.data(), cell.size());
            out += cell.size();
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    return bytes;
}

}  // namespace

std::string FormatDelimitedText(const TScheduleTable& table, char delimiter) {
    const TFileBytes bytes = FormatFileBytes(table, delimiter);
    return std::string(bytes.data(), bytes.size());
}

void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter) {
    LoadDelimitedFile(table, fileName, delimiter, TRowsRead());
}

void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter,
                       const TRowsRead& onRowsRead) {
    table.Clear();

    struct stat info {};
    TFd fd(OpenLocked(fileName, O_RDONLY, LOCK_SH, info));
    if (fd.Get() < 0) ThrowCannotOpen(AbsolutePath(fileName), errno);

    TTableRows rows;
    // The text of a cell averages about 16 bytes in a real schedule; a wrong guess costs
    // a reallocation, the bytes themselves can never be more than the file.
    const auto fileSize = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    rows.Reserve(fileSize, fileSize / 16 + 16);
    auto onLine = [&](std::string_view line) {
        ForEachField(line, delimiter, [&](std::string_view field) { rows.AddCell(field); });
        rows.EndRow();
    };

    // The file is read in pieces and cut as it comes: a whole-file buffer would be one
    // more copy of the schedule in fresh memory on the start path.
    constexpr std::size_t kPiece = 256 * 1024;
    std::string buffer(kPiece, '\0');
    std::size_t held = 0;  // bytes of a line still open at the end of the last piece
    for (bool atEnd = false; !atEnd;) {
        if (buffer.size() - held < kPiece / 2) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd.Get(), buffer.data() + held, buffer.size() - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw TFileError(std::string(kReadError));
        }
        atEnd = got == 0;
        std::string_view text(buffer.data(), held + static_cast<std::size_t>(got));
        if (const void* nul = std::memchr(text.data() + held, '\0', static_cast<std::size_t>(got))) {
            text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
            atEnd = true;  // nothing after a NUL is read
        }
        std::size_t complete = text.size();
        if (!atEnd) {
            // Up to the last line end whose meaning is settled: a CR as the last byte may
            // still be the first half of a CR LF.
            std::size_t last = text.find_last_of("\r\n");
            if (last != std::string_view::npos && last + 1 == text.size() && text[last] == '\r')
                last = last == 0 ? std::string_view::npos : text.find_last_of("\r\n", last - 1);
            if (last == std::string_view::npos) {
                held = text.size();
                continue;
            }
            complete = last + 1;
            if (text[last] == '\r' && complete < text.size() && text[complete] == '\n') ++complete;
        }
        const std::size_t rowsBefore = rows.RowCount();
        CutLines(text.substr(0, complete), onLine);
        if (onRowsRead && rows.RowCount() > rowsBefore)
            onRowsRead(rows, rowsBefore, rows.RowCount() - rowsBefore);
        held = text.size() - complete;
        std::memmove(buffer.data(), buffer.data() + complete, held);
    }
    fd.Reset();
    const auto colCount = static_cast<int>(std::max<std::size_t>(2, rows.WidestRow()));
    table.ReplaceAll(std::move(rows), colCount);
}

void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter) {
    SaveDelimitedFile(table, fileName, delimiter, nullptr);
}

void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter,
                       TSaveTiming* timing) {
    const TFileBytes formatted = FormatFileBytes(table, delimiter);
    const std::string_view bytes(formatted.data(), formatted.size());
    const std::string shownName = AbsolutePath(fileName);
    // An installed copy's folder appears with its first save.
    PrepareOwnFolderFor(fileName);

    std::string target;
    if (!ResolveLinks(fileName, target)) ThrowCannotCreate(shownName, errno);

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

    std::string tempPath;
    const mode_t mode = existing.Get() >= 0 ? 0600 : 0666;  // a new file takes the umask
    TFd temp(CreateTemporary(target, mode, tempPath));
    if (temp.Get() < 0) {
        const int error = errno;
        if (existing.Get() >= 0 && RefusesNewFile(error)) return RewriteInPlace(existing.Get(), target, bytes, timing);
        ThrowCannotCreate(shownName, error);
    }

    auto discard = [&] {
        temp.Reset();
        ::unlink(tempPath.c_str());
    };
    if (!WriteAll(temp.Get(), bytes, 0)) {
        discard();
        ThrowWriteError();
    }
    if (existing.Get() >= 0) {
        ::fchmod(temp.Get(), old.st_mode & 07777);
        // Keeps the owner when we may (root saving another user's schedule); otherwise
        // the file becomes ours, as any new file would.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) ::fchown(temp.Get(), old.st_uid, old.st_gid);
    }
    {
        TFlushTimer flush(timing);
        if (::fsync(temp.Get()) != 0) {
            discard();
            ThrowWriteError();
        }
    }
    if (::close(temp.Release()) != 0) {
        ::unlink(tempPath.c_str());
        ThrowWriteError();
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        if (existing.Get() >= 0 && RefusesNewFile(error)) return RewriteInPlace(existing.Get(), target, bytes, timing);
        ThrowCannotCreate(shownName, error);
    }
    TFlushTimer flush(timing);
    SyncDirectory(DirectoryOf(target));
}

std::string ScheduleFilePath() { return ProgramPlaces().scheduleFile; }

std::string LegacyScheduleFilePath() { return ProgramPlaces().legacyScheduleFile; }

}  // namespace tarvimo
