#pragma once
// The safety net of a save that rewrites the schedule file in place (its folder takes no
// new file, so it cannot be replaced by a rename). Before the first new byte is written,
// the old bytes are kept, complete and flushed, in a copy in the user's state folder;
// the copy goes once the new bytes are on disk. A save killed in between leaves the copy,
// and the next start puts the old bytes back from it.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvimo {

// Where the copy for a schedule file lies: the user's state folder (UserStateDirectory in
// ProgramPlaces.h), and a name made from the file's canonical path (CanonicalPath in
// FileAccess.h), so every schedule file has its own.
std::string RecoveryCopyPath(const std::string& fileName);

// A kept copy of the old bytes of `target` (a resolved absolute path) before it is
// rewritten to `newBytes`. Throws TFileError when the copy cannot be made complete and
// flushed: then the file must not be touched.
class TRecoveryCopy {
public:
    TRecoveryCopy(const std::string& target, std::string_view oldBytes, std::string_view newBytes);
    // The same for new bytes known by their size and digest (FileVersion.h).
    TRecoveryCopy(const std::string& target, std::string_view oldBytes, std::uint64_t newSize,
                  std::uint64_t newDigest);
    // The new bytes are on disk (or the old ones back): the copy goes.
    void Discard();

private:
    std::string path_;
};

struct TRecovery {
    enum TOutcome {
        Nothing,   // no copy: the last save ended normally
        Restored,  // a save was interrupted; the old bytes are back
        Finished,  // a save was interrupted after its new bytes were all on disk; kept
    };
    TOutcome outcome = Nothing;
    std::string copyPath;
};

// Looks for the copy an interrupted save of this schedule file left and acts on it:
// the file gets its old bytes back, unless it holds exactly the new ones already. Waits
// for a save going on elsewhere to end first. Throws TFileError when the copy is there
// but the old bytes cannot be put back; the copy then stays for the next try.
TRecovery RecoverInterruptedSave(const std::string& fileName);

}  // namespace tarvimo
