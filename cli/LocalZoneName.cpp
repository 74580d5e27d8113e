/*
 * Finds the local zone's name from TZ, then /etc/timezone, then the link /etc/localtime, accepting
 * only names that exist as files in the zone database; otherwise the result is empty.
 */
#include "cli/LocalZoneName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tarvimo::cli {

namespace {

constexpr const char* kZoneFolder = "/usr/share/zoneinfo/";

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

}  // namespace

std::string LocalZoneName() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty() && name.front() == '/') name = AfterZoneinfo(name);
        // A TZ that is set decides alone: a rule like CET-1CEST gives no name, since the system's
        // zone might keep other times.
        return IsZoneName(name) ? name : std::string();
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (std::getline(file, name) && IsZoneName(name)) return name;
    char target[4096];
    // readlink adds no terminating zero, so the length must be used.
    const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        name = AfterZoneinfo(std::string(target, static_cast<std::size_t>(length)));
        if (IsZoneName(name)) return name;
    }
    return {};
}

}  // namespace tarvimo::cli
