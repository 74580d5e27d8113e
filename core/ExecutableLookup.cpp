#include "core/ExecutableLookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tarvimo {

namespace {

// PATH as the C library uses it when the variable is unset.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // For root, access(X_OK) still asks for at least one execute bit on a regular file.
    return IsRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindExecutable(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (IsExecutableFile(name)) return name;
        return std::nullopt;
    }
    const char* pathVar = std::getenv("PATH");
    const std::string_view dirs = pathVar ? pathVar : kDefaultPath;
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        std::string_view dir =
            dirs.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // An empty entry means the current directory.
        std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
        candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

TFormatProblem RunnableFormatProblem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return TFormatProblem::Unreadable;
    char head[256];
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof head)) {
        const ssize_t n = read(fd, head + got, sizeof head - static_cast<size_t>(got));
        if (n <= 0) break;
        got += n;
    }
    close(fd);
    const std::string_view text(head, got > 0 ? static_cast<size_t>(got) : 0);
    if (text.starts_with("\x7F"
                         "ELF"))
        return TFormatProblem::None;
    if (!text.starts_with("#!")) return TFormatProblem::NoFormat;
    // The interpreter is the first word after "#!", ended by a blank or the line's end;
    // a CR stays part of it, as for the kernel (a script saved with CR LF does not start).
    size_t begin = 2;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    size_t end = begin;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\0')
        ++end;
    if (end == begin) return TFormatProblem::NoFormat;
    // The kernel takes this word as a path, never through PATH.
    return IsExecutableFile(std::string(text.substr(begin, end - begin))) ? TFormatProblem::None
                                                                          : TFormatProblem::NoInterpreter;
}

}  // namespace tarvimo
