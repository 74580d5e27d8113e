#include "core/MimeDefaults.h"

#include <chrono>

#include "core/ChildProcess.h"
#include "core/ExecutableLookup.h"

namespace tarvimo {

namespace {

// xdg-mime is a script that starts a few helpers; it answers in a few tens of
// milliseconds. The bound only keeps a broken desktop setup from freezing the window.
constexpr std::chrono::milliseconds kQueryTimeout{2000};

// First line of the answer, without parameters ("text/plain; charset=utf-8") and blanks.
std::string FirstValue(const std::string& output) {
    std::string value = output.substr(0, output.find_first_of(";\n"));
    const size_t begin = value.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const size_t end = value.find_last_not_of(" \t\r");
    return value.substr(begin, end - begin + 1);
}

std::optional<std::string> Query(const std::string& xdgMime, const std::string& what,
                                 const std::string& argument) {
    const auto output = RunForOutput(xdgMime, {"xdg-mime", "query", what, argument}, kQueryTimeout);
    if (!output) return std::nullopt;
    std::string value = FirstValue(*output);
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> DefaultApplicationFor(const std::string& path) {
    const auto xdgMime = FindExecutable("xdg-mime");
    if (!xdgMime || path.empty()) return std::nullopt;
    // A name beginning with '-' would read as an option.
    const std::string file = path.front() == '-' ? "./" + path : path;
    const auto type = Query(*xdgMime, "filetype", file);
    // A type without a slash is an error text, not a MIME type.
    if (!type || type->find('/') == std::string::npos) return std::nullopt;
    return Query(*xdgMime, "default", *type);
}

}  // namespace tarvimo
