#pragma once
// A file that export writes into its --output folder.

#include <string>
#include <string_view>

namespace tarvimo::cli {

// Writes `text` as `folder`/`name`: into a new file of a temporary name there, created
// exclusively (so never through a link, a FIFO or another file's bytes), written, flushed
// to disk and closed with every step checked, then renamed over the name. Whatever stood
// under the name (a link included) is replaced, never opened. Throws TCommandError, with
// no file left under either name by this call, when any step fails.
void WriteExportFile(const std::string& folder, const std::string& name, std::string_view text);

}  // namespace tarvimo::cli
