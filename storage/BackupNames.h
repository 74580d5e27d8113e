#pragma once
// The names a file's backups go by, beside it: "<name>.bak" first, then "<name>.1.bak"
// up to "<name>.9.bak". A backup never takes the place of an earlier one until all ten
// names are used; then the one written longest ago makes room.

#include <string>
#include <string_view>

namespace tarvimo {

// The first name, also what a message names before anything was written.
inline constexpr std::string_view kBackupSuffix = ".bak";
inline constexpr int kKeptBackups = 10;

// The name of the i-th backup of `path` (0 is "<path>.bak", 1 is "<path>.1.bak", ...).
std::string BackupPath(const std::string& path, int index);
// Where the next backup of `path` goes: the first of its backup names that nothing has
// (a folder or a link there counts as taken), otherwise the one modified longest ago.
std::string NextBackupPath(const std::string& path);

}  // namespace tarvimo
