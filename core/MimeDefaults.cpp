/*
 * Runs xdg-mime twice to find the desktop entry for a file: the MIME type in the first answer
 * becomes the argument of the second question. Building the questions and reading the answers is
 * kept apart from running the tool, so a caller with its own way of running processes can use the
 * same steps. The rest names the folders and files whose changes can alter an answer. No state is
 * kept between calls, and the environment is read anew each time.
 */
#include "core/MimeDefaults.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/ChildProcess.h"
#include "core/ExecutableLookup.h"

namespace tarvimo {

namespace {

// First line of the answer, without parameters ("text/plain; charset=utf-8") and blanks.
std::string FirstValue(const std::string& output) {
    // With neither character present, find_first_of gives npos and substr keeps the whole output.
    std::string value = output.substr(0, output.find_first_of(";\n"));
    const size_t begin = value.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const size_t end = value.find_last_not_of(" \t\r");
    return value.substr(begin, end - begin + 1);
}

// The timeout holds for each question, so a caller asking both can wait about four seconds.
std::optional<std::string> Ask(const std::string& xdgMime, const std::vector<std::string>& question) {
    return RunForOutput(xdgMime, question, kMimeQueryTimeout);
}

// An XDG list variable's folders, or its default when it is unset or empty.
std::vector<std::string> FolderList(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    const std::string_view list = value && *value ? std::string_view(value) : fallback;
    std::vector<std::string> folders;
    size_t begin = 0;
    while (begin <= list.size()) {
        // The clamp to size() ends the loop after the last entry; npos + 1 would wrap to 0 and
        // start over. "/a::b:/c" gives "/a" and "/c".
        const size_t end = std::min(list.find(':', begin), list.size());
        // Only absolute paths count; a relative one is invalid and ignored.
        if (end > begin && list[begin] == '/') folders.emplace_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return folders;
}

// A relative value counts as unset. Without HOME the result starts at the root, such as
// "/.config".
std::string HomeFolder(const char* variable, std::string_view underHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + std::string(underHome);
}

}  // namespace

// The path must not be empty, as front() is undefined then; DefaultApplicationFor checks this
// first.
std::vector<std::string> FileTypeQuestion(const std::string& path) {
    // A name beginning with '-' would read as an option.
    return {"xdg-mime", "query", "filetype", path.front() == '-' ? "./" + path : path};
}

std::optional<std::string> ReadFileType(const std::string& output) {
    std::string value = FirstValue(output);
    // A type without a slash is an error text, not a MIME type.
    if (value.find('/') == std::string::npos) return std::nullopt;
    return value;
}

std::vector<std::string> DefaultApplicationQuestion(const std::string& type) {
    return {"xdg-mime", "query", "default", type};
}

std::optional<std::string> ReadDefaultApplication(const std::string& output) {
    std::string value = FirstValue(output);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::string> DefaultApplicationFor(const std::string& path) {
    const auto xdgMime = FindExecutable("xdg-mime");
    if (!xdgMime || path.empty()) return std::nullopt;
    const auto typeAnswer = Ask(*xdgMime, FileTypeQuestion(path));
    const auto type = typeAnswer ? ReadFileType(*typeAnswer) : std::nullopt;
    if (!type) return std::nullopt;
    const auto answer = Ask(*xdgMime, DefaultApplicationQuestion(*type));
    return answer ? ReadDefaultApplication(*answer) : std::nullopt;
}

std::vector<std::string> MimeDataFolders() {
    std::vector<std::string> folders;
    folders.push_back(HomeFolder("XDG_CONFIG_HOME", ".config"));
    for (std::string& folder : FolderList("XDG_CONFIG_DIRS", "/etc/xdg"))
        folders.push_back(std::move(folder));
    std::vector<std::string> data{HomeFolder("XDG_DATA_HOME", ".local/share")};
    for (std::string& folder : FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        data.push_back(std::move(folder));
    // Configuration folders are listed as they are, but each data folder becomes two subfolders.
    // Nothing checks that a folder exists or is listed once.
    for (const std::string& folder : data) {
        folders.push_back(folder + "/applications");
        folders.push_back(folder + "/mime");
    }
    return folders;
}

// Expects a bare name: with a folder in front, the three exact comparisons would fail.
bool IsMimeDataFile(const std::string& fileName) {
    // mimeapps.list, and the desktop's own ones ("gnome-mimeapps.list").
    return fileName.ends_with("mimeapps.list") || fileName.ends_with(".desktop") ||
           fileName == "defaults.list" || fileName == "mimeinfo.cache" || fileName == "mime.cache";
}

}  // namespace tarvimo
