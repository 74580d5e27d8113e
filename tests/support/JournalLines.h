#pragma once
// Journal lines as a reader gets them from the file: each event formatted, without its
// line end.

#include <string>
#include <vector>

#include "core/LaunchEvent.h"

namespace tarvimo::test {

inline std::vector<std::string> JournalLines(const std::vector<TLaunchEvent>& events) {
    std::vector<std::string> lines;
    for (const TLaunchEvent& event : events) {
        std::string line = FormatJournalLine(event);
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tarvimo::test
