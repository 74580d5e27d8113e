// tarvimo-cli autostart on|off|status: the desktop's login autostart entry for the window
// program, started minimised into the notification area ("/m").

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/Output.h"
#include "core/BuildInfo.h"
#include "storage/DesktopEntry.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo::cli {

namespace {

// One argument of an Exec line: quoted when it holds anything the desktop would read
// as syntax, then escaped once more as the entry's string value.
std::string ExecArgument(const std::string& argument) {
    if (argument.find_first_of("\n\r\t") != std::string::npos)
        throw TCommandError("the program's path \"" + argument + "\" cannot stand in an autostart entry");
    std::string quoted;
    bool needsQuotes = argument.empty();
    for (char c : argument) {
        if (std::strchr(" \"'\\><~|&;$*?#()`", c) != nullptr) needsQuotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::string value = needsQuotes ? "\"" + quoted + "\"" : argument;
    std::string escaped;
    for (char c : value) {
        if (c == '\\') escaped += '\\';
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

// The installed command is found along PATH, as the desktop's menu entry finds it; a
// portable copy is started from where it lies, beside this tarvimo-cli.
std::string WindowProgram() {
    if (ProgramPlaces().installed) return "tarvimo";
    return ExecArgument(ExecutableDirectory() + "Tarvimo");
}

std::string EntryText() {
    return std::string(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tarvimo\n"
               "Comment=Start Tarvimo minimised into the notification area\n"
               "Comment[de]=Tarvimo minimiert im Infobereich starten\n"
               "Exec=") +
           WindowProgram() + " /m\nIcon=" + kApplicationId +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Whether the entry starts the window program: "tarvimo" along PATH, or a portable copy's
// "Tarvimo" wherever it lies. Every entry this command writes does; a desktop that switches
// it off keeps it so.
bool IsOwnEntry(const std::string& text) {
    const std::optional<TDesktopProgram> program = ParseDesktopEntry(text);
    if (!program) return false;
    const std::string& name = program->program;
    const std::string base = name.substr(name.rfind('/') + 1);
    return name == "tarvimo" || (base == "Tarvimo" && name.find('/') != std::string::npos);
}

// Desktops that let the user switch an entry off keep the file and mark it instead. What
// is no entry a desktop would read (a FIFO, a link to a device, megabytes) starts nothing,
// and neither does another program's entry of the same name.
bool SwitchedOn(const std::string& path) {
    const std::optional<std::string> text = ReadDesktopEntryText(path);
    if (!text || !IsOwnEntry(*text)) return false;
    const std::map<std::string, std::string> values = DesktopEntryValues(*text);
    const auto is = [&](const char* key, const char* value) {
        const auto found = values.find(key);
        return found != values.end() && found->second == value;
    };
    return !is("Hidden", "true") && !is("X-GNOME-Autostart-enabled", "false");
}

// Refuses to replace or remove a desktop entry of the same name that another program or
// the user wrote. A FIFO, a device or a dangling link holds no entry and may go.
void RequireOwnOrNoEntry(const std::string& path, const char* doing) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const std::optional<std::string> text = ReadDesktopEntryText(path);
    if (text && IsOwnEntry(*text)) return;
    throw TCommandError("not " + std::string(doing) + " \"" + path + "\": " +
                        (text ? "it is a desktop entry that does not start Tarvimo"
                              : "it cannot be read to tell whether it is Tarvimo's") +
                        "; --force " + doing + " it all the same");
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

void WriteEntry(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (!CreatePlaceDirectory(folder))
        throw TCommandError("cannot create \"" + folder + "\": " + std::strerror(errno));
    const std::string text = EntryText();
    // Written beside and renamed over, so the desktop never reads half an entry.
    std::string temp = folder + ".tarvimo-autostart-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw TCommandError("cannot write in \"" + folder + "\": " + std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        throw TCommandError("cannot write \"" + path + "\": " + std::strerror(error));
    }
}

class TAutostartCommand final : public TCommand {
public:
    TAutostartCommand()
        : TCommand("autostart",
                   "Writes, removes or shows the login autostart entry\n"
                   "($XDG_CONFIG_HOME/autostart/, ~/.config/autostart/), which starts the\n"
                   "window minimised into the notification area (tarvimo /m). An entry of\n"
                   "that name which does not start Tarvimo is left alone (exit status 2)\n"
                   "unless --force is given.") {
        Declare(TOperand{"on|off|status",
                         [this](const std::string& word) {
                             if (word == "on")
                                 action_ = TAction::On;
                             else if (word == "off")
                                 action_ = TAction::Off;
                             else if (word == "status")
                                 action_ = TAction::Status;
                             else
                                 throw TUsageError("autostart wants on, off or status, not \"" + word + "\"");
                         },
                         "autostart wants on, off or status"});
        // Replaces or removes an entry of the same name that is not Tarvimo's.
        Declare(SwitchOption("--force", force_));
    }

    int Run() override;

private:
    enum class TAction { On, Off, Status };
    TAction action_ = TAction::Status;
    bool force_ = false;
};

int TAutostartCommand::Run() {
    const std::string& path = ProgramPlaces().autostartEntry;
    if (path.empty()) throw TCommandError("no home folder to keep the autostart entry in (HOME is not set)");
    switch (action_) {
        case TAction::On:
            if (!force_) RequireOwnOrNoEntry(path, "replacing");
            WriteEntry(path);
            break;
        case TAction::Off:
            if (!force_) RequireOwnOrNoEntry(path, "removing");
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                throw TCommandError("cannot remove \"" + path + "\": " + std::strerror(errno));
            break;
        case TAction::Status:
            break;
    }
    PrintFields({SwitchedOn(path) ? "on" : "off", path});
    return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewAutostartCommand() {
    return std::make_unique<TAutostartCommand>();
}

}  // namespace tarvimo::cli
