#pragma once
// Whether this desktop knows an application for a file, by the freedesktop rules. The
// desktop's own tool (xdg-mime) answers, so the answer is the one its opener (xdg-open)
// acts on: the file's MIME type first, then that type's default application.

#include <optional>
#include <string>

namespace tarvimo {

// The desktop entry (such as "org.gnome.TextEditor.desktop") that opens the existing
// file at `path` (UTF-8), or nullopt when the type is unknown, no application is set up
// for it, xdg-mime is missing, or it does not answer within a couple of seconds.
std::optional<std::string> DefaultApplicationFor(const std::string& path);

}  // namespace tarvimo
