#pragma once
// Finding the file a program text names, the way a command line does: a text with a
// slash is a path (relative ones against the current directory), a bare name is looked
// up along PATH. All texts here are UTF-8 file-system names.

#include <optional>
#include <string>

namespace tarvimo {

// A regular file (after following links) that we may execute.
bool IsExecutableFile(const std::string& path);

// The path to start for `name`, or nullopt when it names no executable file.
std::optional<std::string> FindExecutable(const std::string& name);

// Whether the kernel can start the file by itself (None): an ELF image, or a "#!" script
// whose interpreter is an executable file. A data file that merely carries an execute bit
// (usual on vfat and NTFS mounts) is not, and the problem says why.
enum class TFormatProblem { None, Unreadable, NoFormat, NoInterpreter };
TFormatProblem RunnableFormatProblem(const std::string& path);

}  // namespace tarvimo
