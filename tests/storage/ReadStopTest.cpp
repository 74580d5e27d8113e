// What a load tells besides the table: where a NUL byte stopped it, whether the last
// line was ended, whether the file moved while it was read, and the version it read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "storage/ScheduleFile.h"
#include "tests/storage/StorageTestFiles.h"

using namespace tarvimo;
using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

namespace {

struct TStopCase {
    const char* name;
    std::string bytes;
    int rows;        // table rows after the load
    int stopRow;     // -1: read whole
    long offset;     // of the NUL
    bool lineEnded;  // the file's last byte ends a line
};

class ReadStop : public ::testing::TestWithParam<TStopCase> {};

TEST_P(ReadStop, SaysWhereTheLoadStopped) {
    const TStopCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    WriteBytes(path, c.bytes);

    TScheduleTable table;
    TLoadReport report;
    report.takeDigest = true;
    LoadDelimitedFile(table, path, '\t', &report);

    EXPECT_EQ(table.RowCount(), c.rows);
    if (c.stopRow < 0) {
        EXPECT_FALSE(report.stop.has_value());
    } else {
        ASSERT_TRUE(report.stop.has_value());
        EXPECT_EQ(report.stop->row, c.stopRow);
        EXPECT_EQ(report.stop->offset, static_cast<std::uint64_t>(c.offset));
        EXPECT_EQ(c.bytes[static_cast<std::size_t>(c.offset)], '\0');
    }
    EXPECT_EQ(report.endsWithLineEnd, c.lineEnded);
    EXPECT_FALSE(report.changedWhileRead);
    // The version covers every byte, those after a NUL too.
    EXPECT_EQ(report.version.digest, DigestOf(c.bytes));
    EXPECT_EQ(report.version.size, static_cast<off_t>(c.bytes.size()));
    EXPECT_TRUE(report.version.SameStamp(TFileVersion::Stat(path)));
}

std::string LongFileWithNulAt(std::size_t row, std::size_t& offset) {
    std::string bytes;
    for (std::size_t r = 0; r < 20000; ++r) {
        if (r == row) {
            offset = bytes.size() + 4;
            bytes += std::string("\tAuf\0gabe\t/bin/true\r\n", 21);
            continue;
        }
        bytes += "\tAufgabe " + std::to_string(r) + "\t/bin/true\t01.01.2030 10:00\t1 Tag Montag\t\r\n";
    }
    return bytes;
}

std::size_t gLongOffset = 0;
const std::string gLong = LongFileWithNulAt(15000, gLongOffset);

INSTANTIATE_TEST_SUITE_P(
    Files, ReadStop,
    ::testing::Values(
        TStopCase{"Whole", "a\tb\r\nc\r\n", 2, -1, 0, true},
        TStopCase{"LastLineWithoutEnd", "a\tb\r\nc", 2, -1, 0, false},
        TStopCase{"EmptyFile", "", 1, -1, 0, true},
        TStopCase{"NulInsideARow", std::string("a\tb\r\nc\0d\r\ne\r\n", 13), 2, 1, 6, true},
        TStopCase{"NulOpeningARow", std::string("a\r\n\0b\r\n", 7), 1, 1, 3, true},
        TStopCase{"NulAfterACr", std::string("a\r\0\nb\r\n", 7), 1, 1, 2, true},
        TStopCase{"NulFirstByte", std::string("\0a\r\n", 4), 1, 0, 0, true},
        TStopCase{"NulInTheHeader", std::string("\tBeschr\0eibung\r\n\tx\r\n", 20), 1, 0, 7, true},
        // Past the first piece the load reads: the row and offset still count from the start.
        TStopCase{"NulDeepInALongFile", gLong, 15001, 15000, static_cast<long>(gLongOffset), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadStopReport, DigestOnlyWhenAskedAndEqualToTheSavedBytes) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    TScheduleTable table(3, 2);
    table.SetCell(1, 0, "Beschreibung");
    table.SetCell(1, 1, "Sicherung f\xFCr B\xFCro");
    TFileVersion written;
    TReplaceOptions options;
    options.written = &written;
    SaveDelimitedFile(table, path, '\t', options);
    EXPECT_EQ(written.digest, DigestOf(ReadBytes(path)));

    TLoadReport plain;
    LoadDelimitedFile(table, path, '\t', &plain);
    EXPECT_EQ(plain.version.digest, 0u);
    TLoadReport full;
    full.takeDigest = true;
    LoadDelimitedFile(table, path, '\t', &full);
    EXPECT_EQ(full.version, written);
}

// The digest does not depend on how the bytes were cut into pieces.
TEST(ReadStopReport, DigestIsTheSameForAnyCutOfTheBytes) {
    const std::string bytes = gLong.substr(0, 5000);
    const std::uint64_t whole = DigestOf(bytes);
    for (std::size_t step : {1u, 3u, 7u, 8u, 9u, 4096u}) {
        TContentDigest digest;
        for (std::size_t at = 0; at < bytes.size(); at += step)
            digest.Add(std::string_view(bytes).substr(at, step));
        EXPECT_EQ(digest.Value(), whole) << "pieces of " << step;
    }
    std::string changed = bytes;
    changed[4321] ^= 1;
    EXPECT_NE(DigestOf(changed), whole);
    EXPECT_NE(DigestOf(bytes + '\0'), whole);
}

}  // namespace
