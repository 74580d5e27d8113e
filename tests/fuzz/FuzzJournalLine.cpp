// The launch journal's readers on any bytes: the file is the user's own to write, and
// `tarvimo-cli log` and the window read it back. ParseJournalLine never crashes; what it
// accepts formats as one line that reads back to the same line; the file reader hands out
// whole lines only, each file's own, and all of them while the files fit its bound.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzTempDir.h"

using namespace tarvimo;
using tarvimo::fuzz::Escaped;

namespace {

void WriteAll(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n <= 0) std::abort();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    close(fd);
}

void CheckLine(std::string_view line) {
    const auto event = ParseJournalLine(line);
    if (!event) return;
    // The first format settles what the reader leaves open (a "007" row, a cut text);
    // from then on a line reads back as itself.
    const std::string once = FormatJournalLine(*event);
    FUZZ_CHECK(!once.empty() && once.back() == '\n' && once.find('\n') == once.size() - 1,
               "'" + Escaped(line) + "' formats as more or less than one line: '" + Escaped(once) + "'");
    FUZZ_CHECK(std::count(once.begin(), once.end(), '\t') == 14,
               "'" + Escaped(once) + "' does not have 15 fields");
    const auto back = ParseJournalLine(once);
    FUZZ_CHECK(back.has_value(), "the formatted line '" + Escaped(once) + "' does not read back");
    const std::string twice = FormatJournalLine(*back);
    FUZZ_CHECK(twice == once, "'" + Escaped(once) + "' reads back as '" + Escaped(twice) + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckLine(input);
    for (std::size_t from = 0; from < input.size();) {
        const std::size_t end = std::min(input.find('\n', from), input.size());
        CheckLine(input.substr(from, end - from));
        from = end + 1;
    }

    // The first byte splits the rest between the rotated file and the current one and
    // sets the reader's bound.
    if (size < 1) return 0;
    const std::string_view rest = input.substr(1);
    const std::size_t split = std::min<std::size_t>(rest.size(), data[0] * rest.size() / 255);
    const std::size_t bound = 16 + data[0] * 4;
    const std::string path = tarvimo::fuzz::TempDir() + "/Tarvimo.cfg.journal";
    WriteAll(path + ".1", rest.substr(0, split));
    WriteAll(path, rest.substr(split));
    std::string error;
    const auto lines = ReadJournalLines(path, bound, &error);
    FUZZ_CHECK(error.empty(), "reading regular files fails: " + error);
    std::string joined;
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find('\n') == std::string::npos, "a line holds a line end: '" + Escaped(line) + "'");
        joined += line;
        joined += '\n';
    }
    if (rest.size() <= bound) {
        // Each file gives its whole lines; an unended tail of the rotated file is what a
        // killed writer left, and the current file starts on a line of its own.
        const auto wholeLines = [](std::string_view bytes) {
            const std::size_t lastEnd = bytes.rfind('\n');
            return lastEnd == std::string_view::npos ? std::string_view() : bytes.substr(0, lastEnd + 1);
        };
        const std::string whole =
            std::string(wholeLines(rest.substr(0, split))) + std::string(wholeLines(rest.substr(split)));
        FUZZ_CHECK(joined == whole, "'" + Escaped(rest) + "' reads as '" + Escaped(joined) + "'");
    } else {
        FUZZ_CHECK(joined.size() <= bound, "more than the bound was read from '" + Escaped(rest) + "'");
    }
    return 0;
}
