/*
 * Builds record files byte by byte, imports them into a schedule table and compares every cell
 * with the expected rows. A Record is the common source: RecordBytes turns it into file bytes, and
 * RowOf turns the same Record into the table row it should become. Most tests go through
 * ImportLegacySchedule with a file in a temporary folder, while the failed read is played through
 * ImportLegacyRecords with a callback. The expected row counts also fix how the table grows: by
 * one row for each record after the first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/LegacyImport.h"
#include "storage/ScheduleFile.h"
#include "tests/storage/StorageTestFiles.h"
#include "tests/storage/TableCells.h"

namespace tarvimo {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

using test::CellsOf;
using test::Rows;

// The members stand in the order of the fields in the file. The table has the description before
// the program, so RowOf swaps the two.
struct Record {
    std::string program, description, nextRun, cycle;
};

// One 1024-byte record; the bytes after each text are filled with noise that must be ignored.
std::string RecordBytes(const Record& record) {
    std::string bytes;
    // This order is the file layout. Four fields of equal size make up the 1024 bytes, so each has
    // 256: one length byte and up to 255 bytes of text.
    for (const std::string* text : {&record.program, &record.description, &record.nextRun, &record.cycle}) {
        std::string field(kLegacyFieldSize, 'x');
        // For "Sicherung" the first byte is 9, the text fills bytes 1 to 9, and the 246 bytes
        // after it stay 'x'. An importer that ignored the length would bring the noise into the
        // cell.
        field[0] = static_cast<char>(text->size());
        // The text must not be longer than 255 bytes. A longer one would make the field grow and
        // shift all fields after it, and its length would no longer fit the first byte.
        field.replace(1, text->size(), *text);
        bytes += field;
    }
    return bytes;
}

std::string RecordsBytes(const std::vector<Record>& records) {
    std::string bytes;
    for (const auto& record : records) bytes += RecordBytes(record);
    return bytes;
}

const Record kBackup{"/usr/bin/sicherung", "Sicherung", "15.01.2024 08:30", "1 Tag Montag Mittwoch Freitag"};
const Record kReport{"/home/anna/Bericht f\xFCr M\xE4rz.ods", "Bericht", "01.02.2024 07:00",
                     "1 Monat Montag"};
// 255 is the largest length the first byte can hold, and it is negative where char is signed. The
// two empty fields between the full ones show that neither runs into its neighbour.
const Record kLong{std::string(255, 'P'), "", "", std::string(255, 'Z')};

// The table the window starts with: captions and one empty row.
TScheduleTable StartTable() {
    TScheduleTable table;
    table.WriteCaptions();
    return table;
}

const std::vector<std::string>& kCaptions = test::kCaptionRow;

std::vector<std::string> RowOf(const Record& record, const std::string& marker = "",
                               const std::string& parameters = "") {
    // Column order of the table. Marker and parameters have no field in the record, so they are
    // whatever the row held before the import, empty by default.
    return {marker, record.description, record.program, record.nextRun, record.cycle, parameters};
}

TEST(LegacyImportTest, RecordsGoToRowsOneToNInFileOrder) {
    TTempDir dir;
    WriteBytes(dir / "Scheduler.cfg", RecordsBytes({kBackup, kReport, kLong}));
    // Runs with the flag both clear and set, so that an import that sets it and one that clears it
    // would both be noticed.
    for (bool modified : {false, true}) {
        TScheduleTable table = StartTable();
        table.SetModified(modified);
        EXPECT_TRUE(ImportLegacySchedule(table, dir / "Scheduler.cfg"));
        EXPECT_EQ(CellsOf(table), (Rows{kCaptions, RowOf(kBackup), RowOf(kReport), RowOf(kLong)}));
        EXPECT_EQ(table.Modified(), modified) << "the import leaves Modified alone";
    }
}

TEST(LegacyImportTest, ExistingRowsKeepMarkerAndParametersAndZeroLengthFieldsEmptyCells) {
    TTempDir dir;
    const Record blank{"/bin/neu", "", "", ""};
    WriteBytes(dir / "Scheduler.cfg", RecordsBytes({kBackup, blank}));
    TScheduleTable table(6, 4);
    table.WriteCaptions();
    // Each old cell names its place: "alt25" is row 2, column 5. A cell that was wrongly kept or
    // moved can be told from its text.
    for (int row = 1; row <= 3; ++row)
        for (int col = 0; col < 6; ++col)
            table.SetCell(col, row, "alt" + std::to_string(row) + std::to_string(col));
    table.SetCell(scMarker, 1, "#");

    EXPECT_TRUE(ImportLegacySchedule(table, dir / "Scheduler.cfg"));
    // Columns 1 to 4 are overwritten, also by empty fields: "alt21" gives way to an empty cell.
    // Row 3 is beyond the two records and stays. The table had four rows and the second record
    // appended one, hence the empty fifth row.
    EXPECT_EQ(CellsOf(table), (Rows{kCaptions,
                                    RowOf(kBackup, "#", "alt15"),
                                    RowOf(blank, "alt20", "alt25"),
                                    {"alt30", "alt31", "alt32", "alt33", "alt34", "alt35"},
                                    std::vector<std::string>(6)}));
}

// The file's size decides the records: only whole ones count, the rest is never read.
struct SizeCase {
    const char* name;
    std::size_t size;
    // The size divided by 1024, rounded down: 1500 gives 1 with 476 bytes over, 2049 gives 2 with
    // one byte over.
    int importedRecords;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class LegacyFileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LegacyFileSize, ImportsTheWholeRecordsOnly) {
    TTempDir dir;
    std::string bytes = RecordsBytes({kBackup, kReport});
    // Cuts the 2048 bytes of the two records down to the size, or fills up behind them with 'R'.
    bytes.resize(GetParam().size, 'R');
    WriteBytes(dir / "Scheduler.cfg", bytes);
    TScheduleTable table = StartTable();
    // A file without a single whole record still counts as imported.
    EXPECT_TRUE(ImportLegacySchedule(table, dir / "Scheduler.cfg"));

    // With no record the empty start row stays as it is. The first record fills that row and only
    // the second adds one.
    Rows expected{kCaptions, std::vector<std::string>(6)};
    if (GetParam().importedRecords >= 1) expected[1] = RowOf(kBackup);
    if (GetParam().importedRecords >= 2) expected.push_back(RowOf(kReport));
    EXPECT_EQ(CellsOf(table), expected);
}

INSTANTIATE_TEST_SUITE_P(LegacyImportTest, LegacyFileSize,
                         ::testing::Values(SizeCase{"ZeroBytes", 0, 0}, SizeCase{"OneByteShort", 1023, 0},
                                           SizeCase{"OneRecordAndA476ByteTail", 1500, 1},
                                           SizeCase{"TwoRecordsAndAByte", 2049, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyImportTest, TableOfOneRowGetsTheRowsAndColumnsItNeeds) {
    TTempDir dir;
    WriteBytes(dir / "Tarvimo.cfg", "");
    WriteBytes(dir / "Scheduler.cfg", RecordsBytes({kBackup, kReport}));
    TScheduleTable table = StartTable();
    LoadDelimitedFile(table, dir / "Tarvimo.cfg", '\t');  // one row, two columns
    ASSERT_EQ(table.RowCount(), 1);

    EXPECT_TRUE(ImportLegacySchedule(table, dir / "Scheduler.cfg"));
    // Row 0 stays empty because the import starts at row 1 and writes no captions. The width grows
    // from two columns to five, as far as the cycle, the last column a record fills.
    EXPECT_EQ(CellsOf(table),
              (Rows{{"", "", "", "", ""},
                    {"", kBackup.description, kBackup.program, kBackup.nextRun, kBackup.cycle},
                    {"", kReport.description, kReport.program, kReport.nextRun, kReport.cycle}}));
}

TEST(LegacyImportTest, EveryStartImportsAgainAndTheFileIsNeverWritten) {
    TTempDir dir;
    const std::string legacy = dir / "Scheduler.cfg";
    const std::string bytes = RecordsBytes({kBackup, kReport});
    WriteBytes(legacy, bytes);
    struct stat before {};
    ASSERT_EQ(::stat(legacy.c_str(), &before), 0);

    TScheduleTable table = StartTable();
    ASSERT_TRUE(ImportLegacySchedule(table, legacy));
    SaveDelimitedFile(table, dir / "Tarvimo.cfg", '\t');

    TScheduleTable second;  // the next start
    LoadDelimitedFile(second, dir / "Tarvimo.cfg", '\t');
    ASSERT_TRUE(ImportLegacySchedule(second, legacy));
    // The second import writes over the same rows, so no record appears twice. It still appends a
    // row for the second record, which leaves the empty one at the end.
    EXPECT_EQ(CellsOf(second),
              (Rows{kCaptions, RowOf(kBackup), RowOf(kReport), std::vector<std::string>(6)}));

    struct stat after {};
    ASSERT_EQ(::stat(legacy.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(legacy), bytes);
    // Equal bytes alone would not show a rewrite with the same content. The modification time
    // would change with a write in place, the inode number with a replacement by rename.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(LegacyImportTest, FileThatCannotBeOpenedForReadAndWriteIsNotImported) {
    TTempDir dir;
    // Mode 0444 does not stop root from writing, so the refusal has to be tried as an unprivileged
    // user.
    WriteBytes(dir / "Scheduler.cfg", RecordsBytes({kBackup}), 0444);
    test::GiveToUnprivileged(dir.Path());

    TScheduleTable missing = StartTable();
    EXPECT_FALSE(ImportLegacySchedule(missing, dir / "Fehlt.cfg"));
    EXPECT_EQ(CellsOf(missing), CellsOf(StartTable()));

    // Readable but not writable for this user: left alone, as the older program did.
    const std::string result = test::RunUnprivileged([&] {
        TScheduleTable table = StartTable();
        const bool imported = ImportLegacySchedule(table, dir / "Scheduler.cfg");
        return std::string(imported ? "imported" : "refused") +
               (CellsOf(table) == CellsOf(StartTable()) ? " unchanged" : " changed");
    });
    EXPECT_EQ(result, "refused unchanged");
}

TEST(LegacyImportTest, FailedReadEndsTheImportWithFalse) {
    TScheduleTable table = StartTable();
    int reads = 0;
    const bool ok = ImportLegacyRecords(table, 5, [&](char* record) {
        // The callback delivers two of the five announced records and fails on the third call. The
        // count of exactly 3 below shows that the import neither tries again nor goes on to the
        // remaining records.
        if (++reads > 2) return false;  // a read that fails and does not move on
        const std::string bytes = RecordBytes(reads == 1 ? kBackup : kReport);
        std::copy(bytes.begin(), bytes.end(), record);
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(table.GetCell(scProgram, 1), kBackup.program);
    EXPECT_EQ(table.GetCell(scProgram, 2), kReport.program);
    // Two start rows and two appended ones. The row for the third record is added before its read,
    // so it stays, empty, after the failure.
    EXPECT_EQ(table.RowCount(), 4) << "rows appended before the failure stay";
}

}  // namespace
}  // namespace tarvimo
