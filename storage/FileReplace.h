#pragma once
// Replacing the bytes of a file so that a crash, a kill or a full disk at any moment
// leaves either the old bytes or the new ones.
//
// The bytes go to a new file beside the old one (a temp file that carries the writer's
// pid and lock), reach the disk, and are then renamed over it, keeping its permission
// bits. A file that does not exist is created exclusively: the fully written temp file
// takes the name only while no file has it, so of several saves creating it at once one
// wins, and the others find the winner's file (TFileChanged when they expected none,
// otherwise they replace it as any existing file). A symbolic link is saved through to its target. A file
// that may not be written fails as it always did. Where the folder refuses a new file but the file itself may
// be written, the file is rewritten in place, its old bytes first kept in the state folder (SaveRecovery.h)
// and put back when the write fails. A file with more than one hard link is rewritten in place the same way:
// a rename would leave the other names on the old bytes, two schedules where the user made one. Temp files
// that killed saves of the same file left behind are removed on the way.
//
// A save holds an exclusive flock on the existing file, a load a shared one, so two saves
// never interleave and no load reads a file being rewritten in place. Both wait up to
// kFileLockWait (FileAccess.h) for the other side and then fail like a file in use.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "storage/BackupNames.h"
#include "storage/FileVersion.h"

namespace tarvimo {

// How long a save spent flushing the file and its folder to disk (the rest is formatting
// and writing); for measurements.
struct TSaveTiming {
    std::chrono::nanoseconds flush{0};
};

struct TReplaceOptions {
    // When set: the file on disk must still be this version (stamp and, when taken, the
    // digest); otherwise nothing is written and TFileChanged is thrown. Checked once the
    // new bytes are on disk, right before they take the name, so a program that takes no
    // lock and began to write the file meanwhile is seen.
    const TFileVersion* expected = nullptr;
    // When set: the existing file's bytes are first kept, whole, as a backup beside it
    // under the next of its backup names (BackupNames.h), so no earlier backup is lost;
    // when that fails nothing is written.
    bool keepBackup = false;
    // When set: receives the backup's name, or "" when none was written.
    std::string* backupWritten = nullptr;
    TSaveTiming* timing = nullptr;
    // When set: receives the version the save left on disk, digest included.
    TFileVersion* written = nullptr;
};

// The new bytes of a save, handed over in pieces and as often as asked, so a save of a
// large table need not hold a second copy of it as one block.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Size() const = 0;
    // Calls `piece` with the bytes in order, Size() of them in all, cut anywhere; stops and
    // returns false as soon as `piece` does.
    virtual bool ForEachPiece(const std::function<bool(std::string_view)>& piece) const = 0;
};

// Throws TFileError (TFileChanged for a failed `expected`) with the old file intact.
void ReplaceFileBytes(const std::string& fileName, const TByteSource& bytes,
                      const TReplaceOptions& options = {});
void ReplaceFileBytes(const std::string& fileName, std::string_view bytes,
                      const TReplaceOptions& options = {});

}  // namespace tarvimo
