/*
 * Prints tab-joined fields through stdio and settles at the end whether they arrived. PrintFields
 * leaves failures to the stream's error flag, and CloseStandardOutput combines that flag with the
 * results of the last flush and the close. HoldStandardDescriptors has to run before another file
 * is opened, CloseStandardOutput after the last line.
 */
#include "cli/Output.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvimo::cli {

std::string TerminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char code[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // A tab inside a field is escaped too (\x09), so on a terminal the real tabs are the
        // separators.
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
            out += code;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

void PrintFields(std::initializer_list<std::string_view> fields) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) std::fputc('\t', stdout);
        if (terminal) {
            const std::string shown = TerminalText(field);
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        } else {
            std::fwrite(field.data(), 1, field.size(), stdout);
        }
        first = false;
    }
    std::fputc('\n', stdout);
}

void HoldStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Going upwards matters: the lower numbers are in use by now, so open gives back fd
        // itself.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free number: this one.
        const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd) ::close(held);
    }
}

std::optional<std::string> CloseStandardOutput() {
    // A failed write keeps its bytes in the buffer, so flushing again names the reason.
    const bool pending = __fpending(stdout) != 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    int error = flushed ? 0 : errno;
    // Also set by a write that failed earlier and left the flush nothing to do; then error may
    // stay 0, and the reason has no system text.
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    // Some file systems report a lost write only when the file is closed.
    if (std::fclose(stdout) != 0 && error == 0 && (pending || failedBefore || errno != EBADF)) error = errno;
    if (flushed && !failedBefore && error == 0) return std::nullopt;
    std::string reason = "cannot write standard output";
    if (error != 0) reason += std::string(": ") + std::strerror(error);
    return reason;
}

}  // namespace tarvimo::cli
