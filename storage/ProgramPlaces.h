#pragma once
// Where this program keeps its files. A portable copy (run from its build folder or an
// unpacked folder) keeps everything beside its executable. An installed copy cannot
// write beside itself (/usr/bin), so it keeps the schedule in the user's configuration
// folder and its journal in the user's state folder (XDG base directories).
//
// Installed or portable is decided by where the executable lies, never by whether a
// folder happens to be writable: installed means it lies in a "bin" folder whose prefix
// holds the program's data folder, "<prefix>/share/tarvimo/". Root running a portable
// copy still writes beside it, and root running /usr/bin/tarvimo never writes there.
//
// Every part of the program that touches these files asks here: the window, the command
// line, the scheduler lock (it lies beside the schedule file) and the help lookup.

#include <functional>
#include <string>

namespace tarvimo {

struct TProgramPlaces {
    bool installed = false;
    // Folders end in '/'. The schedule and state folders may not exist yet: they are
    // created on the first save (CreatePlaceDirectory).
    std::string scheduleDirectory;
    std::string scheduleFile;        // scheduleDirectory + "Tarvimo.cfg"
    std::string legacyScheduleFile;  // scheduleDirectory + "Scheduler.cfg", the import source
    std::string stateDirectory;      // the journal and other run-time state
    std::string dataDirectory;       // the help page and other files shipped with the program
    // The login autostart entry, "$XDG_CONFIG_HOME/autostart/ID.desktop", installed or not.
    std::string autostartEntry;
};

// The facts the decision rests on, so tests can give their own.
struct TPlaceFacts {
    std::string executableDirectory;                        // with a trailing '/'
    std::function<const char*(const char*)> environment;    // like getenv
    std::function<bool(const std::string&)> isDirectory;    // follows links
    std::function<std::string()> homeFromPasswordDatabase;  // used when HOME is unset
};

// The data folder of an installed copy, beside the "bin" folder of its executable.
inline constexpr const char* kInstalledDataFolder = "share/tarvimo/";

// The places for the given facts. An XDG variable that is unset, empty or not an
// absolute path counts as unset (the base directory rules), giving "$HOME/.config" and
// "$HOME/.local/state". Without any home folder the installed places stay empty, and
// whoever reads or writes there reports a file that cannot be opened.
TProgramPlaces ProgramPlacesFor(const TPlaceFacts& facts);

// "$XDG_STATE_HOME/tarvimo/" (by default "~/.local/state/tarvimo/") for the given facts,
// installed or not: the folder of the state that belongs to the user rather than to a
// copy of the program, such as the copies that make saves in place safe. Empty without
// any home folder.
std::string UserStateDirectoryFor(const TPlaceFacts& facts);
// The same from the environment as it is now (read at every call, unlike ProgramPlaces).
std::string UserStateDirectory();

// The window's own settings (its size and place on the screen), "Tarvimo.ini" in the
// folder of the given schedule file: for this program's schedule the configuration folder
// of an installed copy, and beside the executable of a portable one. Never the schedule
// file itself, which holds the table only. Empty for an empty path.
std::string WindowSettingsPathFor(const std::string& scheduleFilePath);

// The places of this process: its executable from /proc/self/exe, the real environment.
// Computed once; the answer does not change while the process runs.
const TProgramPlaces& ProgramPlaces();

// The running executable's folder with a trailing '/', from /proc/self/exe; empty when
// it cannot be read.
std::string ExecutableDirectory();

// Creates the folder of `file` when `file` lies directly in one of this program's own
// installed folders (the schedule or the state folder), which appear on first use. Any
// other path is left alone, so a file named by the user in a missing folder still fails
// as it should. True when the folder now exists or was not this program's to make.
bool PrepareOwnFolderFor(const std::string& file);

// Creates `directory` and any missing parents (mode 0700 for the folders it makes, as the
// base directory rules ask). True when it exists as a folder afterwards.
bool CreatePlaceDirectory(const std::string& directory);

}  // namespace tarvimo
