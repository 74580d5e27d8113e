#pragma once
// Lines on standard output: fields joined by one tab. Fields are UTF-8 (cells go through
// Cp1252ToUtf8 first).

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace tarvimo::cli {

inline void PrintFields(std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) std::fputc('\t', stdout);
        std::fwrite(field.data(), 1, field.size(), stdout);
        first = false;
    }
    std::fputc('\n', stdout);
}

}  // namespace tarvimo::cli
