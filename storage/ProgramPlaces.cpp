/*
 * Works out where the program's files lie from its executable folder, the environment, a folder
 * test and the password database. ProgramPlacesFor decides on the facts it is given; ProgramPlaces
 * keeps the result for the running process, while UserStateDirectory asks anew on each call. Paths
 * are joined by plain concatenation, so folder strings have to end in a slash, and an empty string
 * means the place is unknown. PrepareOwnFolderFor uses the kept places to tell which folders it
 * may create.
 */
#include "storage/ProgramPlaces.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/BuildInfo.h"

namespace tarvimo {

namespace {

constexpr const char* kScheduleName = "Tarvimo.cfg";
constexpr const char* kLegacyScheduleName = "Scheduler.cfg";
constexpr const char* kFolderName = "tarvimo/";
constexpr const char* kWindowSettingsName = "Tarvimo.ini";

// The slash before "bin" counts: "/usr/bin/" matches, "/opt/mybin/" does not.
bool EndsWithBinFolder(const std::string& directory) {
    return directory.size() >= 5 && directory.compare(directory.size() - 5, 5, "/bin/") == 0;
}

// An XDG base directory from the environment, or `fallback` under the home folder.
std::string BaseDirectory(const TPlaceFacts& facts, const char* variable, const char* fallback,
                          const std::string& home) {
    // An empty std::function is treated like an unset variable.
    const char* value = facts.environment ? facts.environment(variable) : nullptr;
    if (value != nullptr && value[0] == '/') {
        std::string directory = value;
        if (directory.back() != '/') directory += '/';
        return directory;
    }
    if (home.empty()) return {};
    return home + fallback;
}

std::string HomeDirectory(const TPlaceFacts& facts) {
    const char* value = facts.environment ? facts.environment("HOME") : nullptr;
    // A relative or empty HOME is passed over for the password database, whose answer must also be
    // absolute to be used.
    std::string home = value != nullptr && value[0] == '/' ? value
                       : facts.homeFromPasswordDatabase    ? facts.homeFromPasswordDatabase()
                                                           : std::string();
    if (home.empty() || home[0] != '/') return {};
    if (home.back() != '/') home += '/';
    return home;
}

std::string PasswordDatabaseHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no fixed limit to report, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 for a user without an entry and only leaves found null, so both are
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    // pw_dir points into buffer; the returned string copies it before buffer goes.
    return found->pw_dir;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TPlaceFacts LiveFacts(std::string executableDirectory) {
    return TPlaceFacts{std::move(executableDirectory),
                       [](const char* name) -> const char* { return std::getenv(name); }, IsDirectory,
                       PasswordDatabaseHome};
}

}  // namespace

std::string UserStateDirectoryFor(const TPlaceFacts& facts) {
    const std::string state = BaseDirectory(facts, "XDG_STATE_HOME", ".local/state/", HomeDirectory(facts));
    return state.empty() ? state : state + kFolderName;
}

std::string UserStateDirectory() {
    // The state folder does not depend on the executable, so its folder is left empty here.
    return UserStateDirectoryFor(LiveFacts({}));
}

TProgramPlaces ProgramPlacesFor(const TPlaceFacts& facts) {
    TProgramPlaces places;
    const std::string& executable = facts.executableDirectory;
    const bool inBinFolder = EndsWithBinFolder(executable);
    // Dropping 4 characters removes "bin/" but keeps the slash before it: "/usr/bin/" gives
    // "/usr/share/tarvimo/".
    const std::string data =
        inBinFolder ? executable.substr(0, executable.size() - 4) + kInstalledDataFolder : std::string();
    places.installed = inBinFolder && facts.isDirectory && facts.isDirectory(data);
    const std::string home = HomeDirectory(facts);
    const std::string config = BaseDirectory(facts, "XDG_CONFIG_HOME", ".config/", home);
    if (!config.empty()) places.autostartEntry = config + "autostart/" + kApplicationId + ".desktop";
    if (!places.installed) {
        // When the executable's folder could not be read it is empty, which also counts as not
        // installed, and all three folders stay empty.
        places.scheduleDirectory = executable;
        places.stateDirectory = executable;
        places.dataDirectory = executable;
    } else {
        if (!config.empty()) places.scheduleDirectory = config + kFolderName;
        places.stateDirectory = UserStateDirectoryFor(facts);
        places.dataDirectory = data;
    }
    // Without a folder the bare names would land in the current directory; an empty path
    // fails to open instead.
    if (!places.scheduleDirectory.empty()) {
        places.scheduleFile = places.scheduleDirectory + kScheduleName;
        places.legacyScheduleFile = places.scheduleDirectory + kLegacyScheduleName;
    }
    return places;
}

std::string WindowSettingsPathFor(const std::string& scheduleFilePath) {
    if (scheduleFilePath.empty()) return {};
    const auto slash = scheduleFilePath.rfind('/');
    // A bare file name has no folder part, so the settings name is bare too and both lie in the
    // current directory.
    return (slash == std::string::npos ? std::string() : scheduleFilePath.substr(0, slash + 1)) +
           kWindowSettingsName;
}

const TProgramPlaces& ProgramPlaces() {
    // Initialised on the first call, once even with several threads; later changes to the
    // environment are not seen.
    static const TProgramPlaces places = ProgramPlacesFor(LiveFacts(ExecutableDirectory()));
    return places;
}

std::string ExecutableDirectory() {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        // readlink cuts a long target silently and adds no NUL. A length equal to the buffer may
        // therefore be a cut path, so the buffer is doubled and the link read again.
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool CreatePlaceDirectory(const std::string& directory) {
    if (directory.empty() || directory[0] != '/') return false;
    // "/a/b/" tries "/a", then "/a/b", then "/a/b/", where the last finds the folder already
    // there. The break comes before the step, so end + 1 is never computed from npos.
    for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
        const std::string part = directory.substr(0, end);
        // EEXIST also comes back when an ordinary file has the name; the IsDirectory test at the
        // end turns that into false.
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (end == std::string::npos) break;
    }
    return IsDirectory(directory);
}

bool PrepareOwnFolderFor(const std::string& file) {
    const TProgramPlaces& places = ProgramPlaces();
    if (!places.installed) return true;
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return true;
    const std::string folder = file.substr(0, slash + 1);
    // Compared as text, so a subfolder, or the same folder spelled another way, is left alone.
    if (folder != places.scheduleDirectory && folder != places.stateDirectory) return true;
    return CreatePlaceDirectory(folder);
}

}  // namespace tarvimo
