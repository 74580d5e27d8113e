#pragma once
// One private directory per fuzz process, in memory where the system has /dev/shm, removed
// when the process ends normally.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tarvimo::fuzz {

inline const std::string& TempDir() {
    // Kept on the heap for good: the exit handler that removes the directory runs after
    // the destructors of statics made before it was registered.
    static const std::string* dir = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "";
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        auto* made = new std::string(base + "/tarvimo-fuzz-XXXXXX");
        if (mkdtemp(made->data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(TempDir(), ignored);
        });
        return made;
    }();
    return *dir;
}

}  // namespace tarvimo::fuzz
