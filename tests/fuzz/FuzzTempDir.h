#pragma once
// One private directory per fuzz process, in memory where the system has /dev/shm, removed
// when the process ends normally.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace tarvimo::fuzz {

inline const std::string& TempDir() {
    static const std::string dir = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "";
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        std::string pattern = base + "/tarvimo-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(TempDir()); });
        return pattern;
    }();
    return dir;
}

}  // namespace tarvimo::fuzz
