#include "cli/LocalZoneName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace tarvimo::cli {

namespace {

constexpr const char* kZoneFolder = "/usr/share/zoneinfo/";
constexpr const char* kSystemZone = "/etc/localtime";

// The part after ".../zoneinfo/" of a path into the zone database.
std::string AfterZoneinfo(const std::string& path) {
    const std::string mark = "zoneinfo/";
    const std::size_t at = path.rfind(mark);
    return at == std::string::npos ? std::string() : path.substr(at + mark.size());
}

bool IsZoneName(const std::string& name) {
    // Keeps the name below the zone folder. A mere region such as "Europe" fails the regular-file
    // test.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
    struct stat st {};
    return stat((kZoneFolder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SystemZoneName() {
    std::ifstream file("/etc/timezone");
    std::string name;
    if (std::getline(file, name) && IsZoneName(name)) return name;
    char target[4096];
    const ssize_t length = readlink(kSystemZone, target, sizeof target - 1);
    if (length > 0) {
        name = AfterZoneinfo(std::string(target, static_cast<std::size_t>(length)));
        if (IsZoneName(name)) return name;
    }
    return {};
}

// A zone without a name whose clock is UTC's all year, such as TZ=UTC0 (or a rule the C
// library cannot read, which it runs as UTC): "UTC" names it exactly.
bool RunsAsUtc() {
    tzset();
    return timezone == 0 && daylight == 0;
}

std::string NamedZone() {
    const char* tz = std::getenv("TZ");
    if (tz == nullptr) return SystemZoneName();
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (name.empty()) return "UTC";  // the C library runs an empty TZ as UTC
    if (name == kSystemZone) return SystemZoneName();
    if (name.front() == '/') name = AfterZoneinfo(name);
    return IsZoneName(name) ? name : std::string();
}

}  // namespace

std::string LocalZoneName() {
    const std::string name = NamedZone();
    if (!name.empty()) return name;
    return RunsAsUtc() ? "UTC" : std::string();
}

}  // namespace tarvimo::cli
