#pragma once
// The wording of file errors for display: UTF-8 whatever bytes the path holds.

#include <string>
#include <string_view>

namespace tarvimo {

// Bytes that are not UTF-8 become U+FFFD, so a message always shows.
std::string ValidUtf8(std::string_view bytes);

// The system's description of an errno value, as UTF-8.
std::string SystemErrorText(int error);

// pattern holds two "%s": the path, then the system's description of error.
std::string FileErrorText(std::string_view pattern, const std::string& path, int error);

}  // namespace tarvimo
