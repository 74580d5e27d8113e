#pragma once
// What the tick needs of a launcher: start a program, report whether it started.

#include <string_view>

namespace tarvimo {

class TLauncher {
public:
    virtual ~TLauncher() = default;
    // program: the cell's text untrimmed; parameters: trimmed by the caller.
    // Both are Windows-1252 bytes. True when the program was started.
    virtual bool LaunchProgram(std::string_view program, std::string_view parameters) = 0;
};

}  // namespace tarvimo
