/*
 * Computes a digest that does not depend on how the bytes are cut, and takes and compares file
 * stamps from stat data. Add packs bytes into 64-bit words for Mix and keeps up to seven leftover
 * bytes in pending_. Value folds those and the total length into a local copy, so more bytes may
 * be added after reading it. The stamps leave digest at 0 until a caller sets it.
 */
#include "storage/FileVersion.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace tarvimo {

namespace {

constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;

// by must lie in 1 to 63, since 0 would shift right by 64, which is undefined.
std::uint64_t Rotate(std::uint64_t value, int by) {
    return (value << by) | (value >> (64 - by));
}

}  // namespace

void TContentDigest::Mix(std::uint64_t word) {
    state_ = Rotate(state_ ^ (word * kMultiplier), 29) * 0xC4CEB9FE1A85EC53ull;
}

void TContentDigest::Add(std::string_view bytes) {
    length_ += bytes.size();
    // Whole words go in as words; the bytes of an unfinished one wait for the next piece,
    // so the pieces' boundaries never change the value.
    while (pendingBytes_ != 0 && !bytes.empty()) {
        // With 3 bytes pending the next one is shifted by 24, the place the whole-word loop gives
        // it.
        pending_ |= std::uint64_t{static_cast<unsigned char>(bytes.front())} << (8 * pendingBytes_);
        bytes.remove_prefix(1);
        if (++pendingBytes_ == 8) {
            Mix(pending_);
            pending_ = 0;
            pendingBytes_ = 0;
        }
    }
    // Bytes remain here only when nothing is pending: the loop above ends with an empty piece or a
    // completed word.
    while (bytes.size() >= 8) {
        std::uint64_t word = 0;
        // Going from byte 7 down leaves byte 0 lowest, whatever the machine's byte order.
        for (int k = 7; k >= 0; --k)
            word = (word << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
        Mix(word);
        bytes.remove_prefix(8);
    }
    for (char byte : bytes)
        pending_ |= std::uint64_t{static_cast<unsigned char>(byte)} << (8 * pendingBytes_++);
}

std::uint64_t TContentDigest::Value() const {
    // The length tells apart streams with equal leftovers: "a" and "a" followed by a NUL both
    // leave pending_ at 0x61.
    std::uint64_t value = state_ ^ Rotate(pending_ * kMultiplier, 17) ^ (length_ * 0x9E3779B97F4A7C15ull);
    value ^= value >> 33;
    value *= kMultiplier;
    value ^= value >> 33;
    // 0 stands for "no digest taken".
    return value == 0 ? 1 : value;
}

std::uint64_t DigestOf(std::string_view bytes) {
    TContentDigest digest;
    digest.Add(bytes);
    return digest.Value();
}

TFileVersion TFileVersion::Of(const struct stat& info) {
    TFileVersion version;
    version.exists = true;
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.size = info.st_size;
    version.modified = info.st_mtim;
    version.changed = info.st_ctim;
    return version;
}

TFileVersion TFileVersion::Stat(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return Of(info);
}

TFileVersion TFileVersion::Stat(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    return Of(info);
}

bool TFileVersion::SameStamp(const TFileVersion& other) const {
    if (exists != other.exists) return false;
    // Two missing files match, so a save that expects no file passes while there is none.
    if (!exists) return true;
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool TFileVersion::Untouched(const TFileVersion& other) const {
    return SameStamp(other) && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
}

std::chrono::nanoseconds SinceChange(const TFileVersion& version) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The nanosecond part may be negative: a change at 8.9 s seen at 10.2 s gives 2 s - 0.7 s =
    // 1.3 s.
    const std::chrono::nanoseconds since = std::chrono::seconds(now.tv_sec - version.changed.tv_sec) +
                                           std::chrono::nanoseconds(now.tv_nsec - version.changed.tv_nsec);
    return std::max(since, std::chrono::nanoseconds::zero());
}

}  // namespace tarvimo
