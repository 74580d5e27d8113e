#include "storage/ScheduleFile.h"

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
#include <functional>
#include <thread>
#include <utility>

#include "storage/FileAccess.h"
#include "storage/FileText.h"

namespace tarvimo {

namespace {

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

// The table as the file's bytes, formatted a piece at a time as the save asks for them.
class TTableBytes final : public TByteSource {
public:
    TTableBytes(const TScheduleTable& table, char delimiter) : table_(table), delimiter_(delimiter) {
        const auto cells = table.ReadCells();
        for (int r = 0; r < table.RowCount(); ++r) {
            size_ += static_cast<std::size_t>(table.ColCount() - 1) + 2;
            for (int c = 0; c < table.ColCount(); ++c) size_ += cells.Cell(c, r).size();
        }
    }
    std::size_t Size() const override { return size_; }
    bool ForEachPiece(const std::function<bool(std::string_view)>& piece) const override {
        constexpr std::size_t kPiece = 64 * 1024;
        std::string buffer;
        buffer.reserve(kPiece);
        auto add = [&](std::string_view bytes) {
            if (buffer.size() + bytes.size() > kPiece) {
                if (!piece(buffer)) return false;
                buffer.clear();
            }
            if (bytes.size() > kPiece) return piece(bytes);
            buffer.append(bytes);
            return true;
        };
        const char delimiter[1] = {delimiter_};
        const auto cells = table_.ReadCells();
        for (int r = 0; r < table_.RowCount(); ++r) {
            for (int c = 0; c < table_.ColCount(); ++c) {
                if (c > 0 && !add(std::string_view(delimiter, 1))) return false;
                if (!add(cells.Cell(c, r))) return false;
            }
            if (!add("\r\n")) return false;
        }
        return buffer.empty() || piece(buffer);
    }

private:
    const TScheduleTable& table_;
    const char delimiter_;
    std::size_t size_ = 0;
};

}  // namespace

std::string FormatDelimitedText(const TScheduleTable& table, char delimiter) {
    const TFileBytes bytes = FormatFileBytes(table, delimiter);
    return std::string(bytes.data(), bytes.size());
}

void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter) {
    LoadDelimitedFile(table, fileName, delimiter, nullptr);
}

void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter,
                       TLoadReport* report) {
    table.Clear();

    struct stat info {};
    TFd fd(OpenLocked(fileName, O_RDONLY, LOCK_SH, info));
    if (fd.Get() < 0) ThrowCannotOpen(AbsolutePath(fileName), errno);
    const bool takeDigest = report && report->takeDigest;
    TContentDigest digest;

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
    std::size_t held = 0;        // bytes of a line still open at the end of the last piece
    std::uint64_t bufferAt = 0;  // the file offset of buffer[0]
    std::uint64_t bytesRead = 0;
    char lastByte = '\n';
    std::optional<TReadStop> stop;
    for (bool atEnd = false; !atEnd;) {
        if (buffer.size() - held < kPiece / 2) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd.Get(), buffer.data() + held, buffer.size() - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowReadError();
        }
        atEnd = got == 0;
        bytesRead += static_cast<std::uint64_t>(got);
        if (got > 0) lastByte = buffer[held + static_cast<std::size_t>(got) - 1];
        if (takeDigest) digest.Add(std::string_view(buffer.data() + held, static_cast<std::size_t>(got)));
        std::string_view text(buffer.data(), held + static_cast<std::size_t>(got));
        bool nulFound = false;
        if (const void* nul = std::memchr(text.data() + held, '\0', static_cast<std::size_t>(got))) {
            text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
            atEnd = nulFound = true;  // nothing after a NUL is read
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
        CutLines(text.substr(0, complete), onLine);
        if (nulFound) {
            // The NUL's row: the one its line went to, or the next when it opens a line.
            const bool lineOpen = !text.empty() && text.back() != '\r' && text.back() != '\n';
            stop = TReadStop{static_cast<int>(rows.RowCount()) - (lineOpen ? 1 : 0), bufferAt + text.size()};
        }
        held = text.size() - complete;
        bufferAt += complete;
        std::memmove(buffer.data(), buffer.data() + complete, held);
    }
    if (report) {
        // The bytes after a NUL count for the file's version, though not for the table.
        if (stop && takeDigest) {
            for (;;) {
                const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                bytesRead += static_cast<std::uint64_t>(got);
                lastByte = buffer[static_cast<std::size_t>(got) - 1];
                digest.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            }
        }
        report->stop = stop;
        report->endsWithLineEnd = lastByte == '\r' || lastByte == '\n';
        report->version = TFileVersion::Stat(fd.Get());
        const TFileVersion opened = TFileVersion::Of(info);
        report->changedWhileRead =
            !report->version.Untouched(opened) ||
            ((!stop || takeDigest) && bytesRead != static_cast<std::uint64_t>(info.st_size));
        report->version = opened;
        if (takeDigest) report->version.digest = digest.Value();
    }
    fd.Reset();
    const auto colCount = static_cast<int>(std::max<std::size_t>(2, rows.WidestRow()));
    table.ReplaceAll(std::move(rows), colCount);
}

void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter) {
    SaveDelimitedFile(table, fileName, delimiter, TReplaceOptions{});
}

void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter,
                       TSaveTiming* timing) {
    TReplaceOptions options;
    options.timing = timing;
    SaveDelimitedFile(table, fileName, delimiter, options);
}

void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter,
                       const TReplaceOptions& options) {
    // An installed copy's folder appears with its first save.
    PrepareOwnFolderFor(fileName);
    ReplaceFileBytes(fileName, TTableBytes(table, delimiter), options);
}

std::string ScheduleFilePath() {
    return ProgramPlaces().scheduleFile;
}

std::string LegacyScheduleFilePath() {
    return ProgramPlaces().legacyScheduleFile;
}

}  // namespace tarvimo
