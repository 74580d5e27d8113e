#pragma once
// A desktop of the test's own for the launcher tests: xdg-open's generic path (a display
// is present, no known desktop), which asks xdg-mime for a file's type and its default
// application. Every variable it sets goes back to its old value when it ends.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvimo::test {

class TGenericDesktop {
public:
    // Under `dir`: bin/ first on PATH, the data and config folders, and the program
    // `viewer` (the script given), registered as "Betrachter" and made the default
    // application of each MIME type in `defaultsFor`.
    TGenericDesktop(const std::filesystem::path& dir, const std::string& viewerScript,
                    const std::vector<std::string>& defaultsFor) {
        for (const char* sub : {"bin", "data/applications", "config", "empty"})
            std::filesystem::create_directories(dir / sub);
        const char* path = std::getenv("PATH");
        Set("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        Set("XDG_CURRENT_DESKTOP", "X-Generic");
        Set("DISPLAY", ":97");  // only looked at for being set, never connected to
        Set("XDG_DATA_HOME", (dir / "data").string());
        Set("XDG_CONFIG_HOME", (dir / "config").string());
        Set("XDG_DATA_DIRS", (dir / "empty").string());
        Set("XDG_CONFIG_DIRS", (dir / "empty").string());
        Set("HOME", dir.string());
        Set("WAYLAND_DISPLAY", nullptr);
        Set("BROWSER", nullptr);

        Write(dir / "viewer", viewerScript, 0755);
        Write(
            dir / "data/applications/tarvimo-betrachter.desktop",
            "[Desktop Entry]\nType=Application\nName=Betrachter\nExec=" + (dir / "viewer").string() + " %f\n",
            0644);
        std::string defaults = "[Default Applications]\n";
        for (const std::string& type : defaultsFor) defaults += type + "=tarvimo-betrachter.desktop\n";
        Write(dir / "config/mimeapps.list", defaults, 0644);
    }

    ~TGenericDesktop() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }
    TGenericDesktop(const TGenericDesktop&) = delete;
    TGenericDesktop& operator=(const TGenericDesktop&) = delete;

private:
    void Set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    }
    void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }

    static void Write(const std::filesystem::path& path, const std::string& text, mode_t mode) {
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarvimo::test
