#pragma once
// Starting other programs without a shell: posix_spawn with a resolved path and an
// argument vector, nothing interpolated anywhere.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/ChildWatcher.h"

namespace tarvimo {

// Starts the file at `path` (no PATH search, no /bin/sh retry for files without a valid
// format) with `argv`, in a session of its own (so also leading its own process group,
// which a time limit signals as a whole; no terminal's job control reaches it), standard input from
// /dev/null, no descriptor of ours beyond 0..2 inherited, signal dispositions and mask at their defaults.
// Returns 0 once the program runs, otherwise the errno of the failed start (glibc reports a failed exec
// through posix_spawn's result, so ENOENT, EACCES, ENOEXEC and a missing interpreter all arrive here, before
// this returns). With `captureOutput` its standard output and error go into two pipes whose read ends come
// back in `child`; else to /dev/null, never into ours: a program writing without end must not cut our own
// lines or block on a terminal we stopped reading. The caller hands `child` to TChildWatcher::Watch, which
// reads the pipes and reaps exactly this child; until then nothing reads them. When no pipe can be made
// (descriptors used up) the child starts all the same, without capture.
int SpawnChild(const std::string& path, const std::vector<std::string>& argv, bool captureOutput,
               TSpawnedChild* child);

// Runs the file at `path` with `argv` (same start as above) and returns what it wrote to
// standard output when it exits with status 0 within `timeout`; otherwise nullopt. On
// timeout the child's whole session is killed, so a hanging helper cannot hang us.
std::optional<std::string> RunForOutput(const std::string& path, const std::vector<std::string>& argv,
                                        std::chrono::milliseconds timeout);

}  // namespace tarvimo
