#pragma once
// What tells one version of a file from another: where it lies on disk (device and
// inode: a save by rename gives a new one), its size, its modification time and a digest
// of its bytes (an in-place rewrite within one tick of the file system's clock keeps the
// time, rarely the bytes).

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tarvimo {

// A 64-bit digest of a byte stream, the same however the stream is cut into pieces.
// It tells versions of one file apart; it is no protection against anyone forging them.
class TContentDigest {
public:
    void Add(std::string_view bytes);
    std::uint64_t Value() const;

private:
    void Mix(std::uint64_t word);

    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t pending_ = 0;  // bytes of a word not yet complete
    unsigned pendingBytes_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t DigestOf(std::string_view bytes);

struct TFileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    std::uint64_t digest = 0;  // 0 when not taken
    // The status change time: moved by every write, rename, link and change of mode, and
    // settable by no one. Not part of the stamp.
    timespec changed{};

    // The stamp of the file the path names now (following links); no digest.
    static TFileVersion Stat(const std::string& path);
    // The stamp of an open file; no digest.
    static TFileVersion Stat(int fd);
    static TFileVersion Of(const struct stat& info);

    // Same file, size and modification time (the digest is not looked at).
    bool SameStamp(const TFileVersion& other) const;
    // The same stamp and the same change time: nothing was done to the file between the
    // two looks.
    bool Untouched(const TFileVersion& other) const;
    // Same stamp and the same digest.
    bool operator==(const TFileVersion& other) const { return SameStamp(other) && digest == other.digest; }
};

// How long ago the file was last changed, by the system clock that stamps its change time;
// zero for a change time in the future (a clock set back).
std::chrono::nanoseconds SinceChange(const TFileVersion& version);

}  // namespace tarvimo
