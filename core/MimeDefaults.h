#pragma once
// Whether this desktop knows an application for a file: the two questions its opener
// (xdg-open) asks of the desktop's own tool (xdg-mime) before it opens a file, the file's
// MIME type first, then that type's default application, so the answer is the one the
// opener acts on. The command line asks them here and waits; the window asks the same
// questions as child processes through its event loop (ui/DocumentApplications.h).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvimo {

// xdg-mime is a script that starts a few helpers and answers in a few tens of
// milliseconds; the bound only keeps a broken desktop setup from holding anybody up. A
// question not answered within it counts as answered with none.
inline constexpr std::chrono::milliseconds kMimeQueryTimeout{2000};

// The argument words (argv, "xdg-mime" first) of the question for the MIME type of the
// existing file at `path` (UTF-8, not empty).
std::vector<std::string> FileTypeQuestion(const std::string& path);
// Its answer (the tool's standard output): the type, or nullopt for none.
std::optional<std::string> ReadFileType(const std::string& output);
// The argument words of the question for the default application of `type`.
std::vector<std::string> DefaultApplicationQuestion(const std::string& type);
// Its answer: the desktop entry (such as "org.gnome.TextEditor.desktop"), or nullopt.
std::optional<std::string> ReadDefaultApplication(const std::string& output);

// The desktop entry that opens the existing file at `path` (UTF-8), or nullopt when the
// type is unknown, no application is set up for it, xdg-mime is missing, or it does not
// answer in time. Waits for both questions.
std::optional<std::string> DefaultApplicationFor(const std::string& path);

// The folders whose files decide these answers, by the XDG base directories of the
// environment: the configuration folders (mimeapps.list), and of each data folder its
// "applications" (desktop entries, defaults.list, mimeinfo.cache) and its "mime" (the
// MIME database). A change in any of them may change an answer.
std::vector<std::string> MimeDataFolders();
// Whether a file of that name in one of those folders decides answers: the lists of
// defaults, the caches and the desktop entries.
bool IsMimeDataFile(const std::string& fileName);

}  // namespace tarvimo
