/*
 * Checks how a schedule table becomes delimited text on disk and is read back, down to the single
 * byte, file mode, inode and error text. The usual path runs from literal rows through TableOf
 * into a save, then back through ReadBytes for the raw bytes or through a load and CellsOf for the
 * cells. Tests that touch files work in a temporary directory of their own, so they share only the
 * constants at the top. Loading edge cases and save failures are tables of parameters, each run by
 * one test body. The later tests also change process-wide state, with a file lock, forked writers
 * and the working directory.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/ScheduleFile.h"
#include "tests/storage/StorageTestFiles.h"
#include "tests/storage/TableCells.h"

namespace tarvimo {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using test::CellsOf;
using test::Rows;
using test::TableOf;

// The caption line as it must stand on disk: an empty first field, then five captions. The umlaut
// is the single byte FC, and the escape ends there because the following h is no hex digit.
const std::string kHeaderLine = "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\r\n";

// These rows must match example.cfg exactly, since tests compare in both directions. The last row
// ends in an empty cell, so its line on disk ends with a tab before CR LF.
const Rows kExampleRows = {
    test::kCaptionRow,
    {"", "Sicherung", "D:\\Werkzeuge\\sicherung.bat", "15.01.2024 08:30", "1 Tag Montag Mittwoch Freitag",
     "/q"},
    {"#", "Bericht", "D:\\Berichte\\monat.xls", "01.02.2024 07:00",
     "1 Monat Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag", ""},
};

std::string ExampleFixture() {
    return ReadBytes(std::string(TARVIMO_STORAGE_FIXTURES) + "/example.cfg");
}

// The line lengths are checked first, so a fixture whose line ends were converted is reported as
// such and not as a wrong save.
TEST(ScheduleFileTest, ExampleTableSavesAsTheFixtureByteForByte) {
    const std::string fixture = ExampleFixture();
    std::vector<std::size_t> lengths;
    // Each length includes its CR LF. The caption line has 45 bytes of text, 5 tabs and 2 bytes of
    // line end, which gives 52.
    for (std::size_t start = 0, end; (end = fixture.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lengths.push_back(end + 2 - start);
    ASSERT_THAT(lengths, ElementsAre(52u, 89u, 119u));

    TTempDir dir;
    SaveDelimitedFile(TableOf(kExampleRows), dir / "Tarvimo.cfg", '\t');
    EXPECT_EQ(ReadBytes(dir / "Tarvimo.cfg"), fixture);
    // A single entry shows that the save left no helper file beside its result.
    EXPECT_THAT(dir.Entries(), ElementsAre("Tarvimo.cfg"));
}

TEST(ScheduleFileTest, FixtureLoadsAsTheExampleTable) {
    TScheduleTable table;
    // Set beforehand, so that the final check proves the load itself resets the flag; a new table
    // might have it clear anyway.
    table.SetModified(true);
    LoadDelimitedFile(table, std::string(TARVIMO_STORAGE_FIXTURES) + "/example.cfg", '\t');
    EXPECT_EQ(CellsOf(table), kExampleRows);
    EXPECT_FALSE(table.Modified());
}

TEST(ScheduleFileTest, FirstSaveAfterAStartWithoutFile) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    TScheduleTable table;  // the window's start: six columns, header and one empty row
    table.WriteCaptions();
    // A value that must be gone after the failed load, which clears the cells before it reports
    // the error.
    table.SetCell(scDescription, 1, "vorher");
    table.SetModified(true);
    // The message has to name the path and carry the system's reason. FAIL sits inside the try
    // block, but it returns from the test and throws nothing here, so the handler cannot hide it.
    try {
        LoadDelimitedFile(table, path, '\t');
        FAIL() << "a missing file must raise";
    } catch (const TFileError& e) {
        EXPECT_THAT(e.what(), StartsWith("Datei \"" + path + "\""));
        EXPECT_THAT(e.what(), HasSubstr(std::strerror(ENOENT)));
    }
    EXPECT_EQ(CellsOf(table), Rows(2, std::vector<std::string>(6))) << "cleared, counts kept";
    EXPECT_FALSE(table.Modified());

    // The failed load emptied the caption row too, so the captions are written again before the
    // save. The one empty row then becomes five tabs and CR LF, six empty fields.
    table.WriteCaptions();
    SaveDelimitedFile(table, path, '\t');
    EXPECT_EQ(ReadBytes(path), kHeaderLine + "\t\t\t\t\t\r\n");
}

TEST(ScheduleFileTest, SaveThenLoadGivesBackTheTable) {
    // Besides the example: the narrowest table of two columns with blanks around a text, then
    // seven columns with bytes above ASCII and a last row that is wholly empty. Blanks, bytes and
    // empty rows must all survive.
    const std::vector<Rows> tables = {
        kExampleRows,
        {{"", "Beschreibung"}, {"#", " Leerzeichen  "}},
        {{"a", "b", "c", "d", "e", "f", "g"},
         {"*", "", "", "", "", "", "\xE4\xF6\xFC\xDF\x80\xFF"},
         {"", "", "", "", "", "", ""}},
    };
    // The tables go to the same path one after another, so each later save also replaces a file of
    // different content.
    TTempDir dir;
    for (const auto& rows : tables) {
        SaveDelimitedFile(TableOf(rows), dir / "Tarvimo.cfg", '\t');
        TScheduleTable loaded;
        LoadDelimitedFile(loaded, dir / "Tarvimo.cfg", '\t');
        EXPECT_EQ(CellsOf(loaded), rows);
    }
    // The same with another delimiter.
    SaveDelimitedFile(TableOf(kExampleRows), dir / "semikolon.cfg", ';');
    TScheduleTable loaded;
    LoadDelimitedFile(loaded, dir / "semikolon.cfg", ';');
    EXPECT_EQ(CellsOf(loaded), kExampleRows);
}

// A save writes the table a piece at a time: many rows, and cells longer than a piece,
// come out as the whole text would, renamed into place or rewritten in place (a second
// hard link), and the version noted is that of the bytes on disk.
TEST(ScheduleFileTest, SaveInPiecesWritesTheWholeTextByteForByte) {
    Rows rows = {{"", "Beschreibung", "Programm"}};
    for (int i = 0; i < 5000; ++i) rows.push_back({"", "Zeile " + std::to_string(i), "/bin/true"});
    // Cells of 200000, 65536 and 65535 bytes put long runs and lengths around 64 KiB next to
    // thousands of short rows.
    rows.push_back({"#", std::string(200000, 'x'), std::string(65536, 'y')});
    rows.push_back({"", "", std::string(65535, 'z')});
    const TScheduleTable table = TableOf(rows);
    // The text formatted as a whole is the yardstick for the text written in pieces, so both ways
    // must agree on every byte.
    const std::string expected = FormatDelimitedText(table, '\t');
    test::TStateFolder state;  // where an in-place save keeps the old bytes meanwhile
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "renamed");
        // Each pass starts again from a short old file. The second pass adds another hard link,
        // and a rename would then part the two names, so the save has to rewrite the existing
        // inode.
        WriteBytes(file, "alt\r\n");
        if (inPlace) {
            ASSERT_EQ(::link(file.c_str(), (dir / "zweiter Name").c_str()), 0);
        }
        TFileVersion written;
        TReplaceOptions options;
        options.written = &written;
        SaveDelimitedFile(table, file, '\t', options);
        const std::string bytes = ReadBytes(file);
        // Compared as a bool with only the sizes reported, since EXPECT_EQ would print two texts
        // of several hundred kilobytes on a mismatch.
        EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes against " << expected.size();
        EXPECT_EQ(written.digest, DigestOf(expected));
        EXPECT_EQ(written.size, static_cast<off_t>(expected.size()));
    }
}

TEST(ScheduleFileTest, SaveReplacesTheFileAndKeepsItsPermissionBits) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    // The old file is far longer than the 260 bytes of the example (52 + 89 + 119), so a save that
    // failed to drop the old tail would show.
    WriteBytes(path, std::string(5000, 'x'), 0640);
    SaveDelimitedFile(TableOf(kExampleRows), path, '\t');
    EXPECT_EQ(ReadBytes(path), ExampleFixture());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_THAT(dir.Entries(), ElementsAre("Tarvimo.cfg")) << "no temporary file left";
}

// One input file as raw bytes and the full grid that a load must make of it, padding cells
// included.
struct LoadCase {
    const char* name;
    std::string bytes;
    Rows rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadEdgeCase : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadEdgeCase, GivesTheRowsAndColumns) {
    TTempDir dir;
    WriteBytes(dir / "Tarvimo.cfg", GetParam().bytes);
    // The table starts with six columns, four rows, an old cell and the flag set. None of this may
    // remain, because the file alone decides the new size, even if it is smaller.
    TScheduleTable table(6, 4);
    table.SetCell(3, 3, "alt");
    table.SetModified(true);
    LoadDelimitedFile(table, dir / "Tarvimo.cfg", '\t');
    EXPECT_EQ(CellsOf(table), GetParam().rows);
    EXPECT_FALSE(table.Modified());
}

using namespace std::string_literals;
// Rows of two and of three empty cells, the form an empty line takes in a table of that width.
const std::vector<std::string> E2(2), E3(3);

// CR LF, LF and CR each end a line, so LF CR is two ends with an empty row between. An end after
// the last line adds no row, the widest line sets the width, with at least two columns, and a NUL
// ends the text. With 262143 bytes before it, a CR is the last byte of the first 262144-byte piece
// and its LF opens the next, yet both must count as one end. The s suffix keeps the bytes after an
// embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    ScheduleFileTest, LoadEdgeCase,
    ::testing::Values(
        LoadCase{"ZeroBytes", "", {E2}}, LoadCase{"OnlyTheHeader", kHeaderLine, {test::kCaptionRow}},
        LoadCase{"OneEmptyLine", "\r\n", {E2}}, LoadCase{"LfAlone", "a\tb\nc\n", {{"a", "b"}, {"c", ""}}},
        LoadCase{"CrAlone", "a\tb\rc\r", {{"a", "b"}, {"c", ""}}},
        LoadCase{"LastLineWithoutEnd", "a\r\nb", {{"a", ""}, {"b", ""}}},
        LoadCase{"LfCrIsTwoEnds", "a\n\rb\r\n", {{"a", ""}, E2, {"b", ""}}},
        LoadCase{"CrLfCrLfIsTwoEnds", "a\r\n\r\nb\r\n", {{"a", ""}, E2, {"b", ""}}},
        LoadCase{"EmptyLinesOnly", "\n\n", {E2, E2}},
        LoadCase{"NulEndsTheText", "a\tb\r\nc\0d\te\tf\r\ng\r\n"s, {{"a", "b"}, {"c", ""}}},
        LoadCase{"NulFirst", "\0a\tb\tc\r\n"s, {E2}},
        LoadCase{"TrailingTabWidensToSeven",
                 "\ta\tb\tc\td\te\t\r\n1\t2\r\n",
                 {{"", "a", "b", "c", "d", "e", ""}, {"1", "2", "", "", "", "", ""}}},
        LoadCase{"ShortLinesKeepTheRestEmpty", "a\r\nb\tc\td\r\n", {{"a", "", ""}, {"b", "c", "d"}}},
        LoadCase{"EmptyLineInTheMiddle", "a\tb\tc\r\n\r\nd\r\n", {{"a", "b", "c"}, E3, {"d", "", ""}}},
        LoadCase{"SingleFieldLinesStillTwoColumns", "x\r\ny\r\n", {{"x", ""}, {"y", ""}}},
        LoadCase{"BytesAboveAsciiUnchanged", "\xFC\t\x80\xFF\r\n", {{"\xFC", "\x80\xFF"}}},
        // The file is read in pieces of 256 KiB: line ends, long lines and a NUL across them.
        LoadCase{"CrLfAcrossPieces",
                 std::string(262143, 'x') + "\r\nb\r\n",
                 {{std::string(262143, 'x'), ""}, {"b", ""}}},
        LoadCase{"LfCrAcrossPieces",
                 std::string(262143, 'x') + "\n\rb",
                 {{std::string(262143, 'x'), ""}, E2, {"b", ""}}},
        LoadCase{"CrAloneAtPieceEnd",
                 std::string(262143, 'x') + "\rb\r",
                 {{std::string(262143, 'x'), ""}, {"b", ""}}},
        LoadCase{
            "LineLongerThanAPiece", std::string(600000, 'y') + "\tz\r\n", {{std::string(600000, 'y'), "z"}}},
        LoadCase{"NulInALaterPiece",
                 std::string(300000, 'x') + "\r\nq\0r\r\ns\r\n"s,
                 {{std::string(300000, 'x'), ""}, {"q", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cells are written without quoting or escaping, so a delimiter or line end inside a cell acts as
// a real one on the next load. This pins that behaviour of the format.
TEST(ScheduleFileTest, DelimiterOrLineEndInACellSplitsItOnTheNextLoad) {
    TTempDir dir;
    TScheduleTable table(6, 3);
    table.SetCell(1, 1, "links\trechts");
    table.SetCell(2, 1, "P");
    table.SetCell(1, 2, "oben\r\nunten");
    table.SetCell(5, 2, "Q");
    SaveDelimitedFile(table, dir / "Tarvimo.cfg", '\t');
    EXPECT_EQ(ReadBytes(dir / "Tarvimo.cfg"),
              "\t\t\t\t\t\r\n\tlinks\trechts\tP\t\t\t\r\n\toben\r\nunten\t\t\t\tQ\r\n");

    // The tab in row 1 makes seven fields, which widens the whole table. The line end in row 2
    // makes a fourth row starting with "unten", and Q, once in column 5, is now the fifth field
    // there, in column 4.
    LoadDelimitedFile(table, dir / "Tarvimo.cfg", '\t');
    EXPECT_EQ(CellsOf(table), (Rows{std::vector<std::string>(7),
                                    {"", "links", "rechts", "P", "", "", ""},
                                    {"", "oben", "", "", "", "", ""},
                                    {"unten", "", "", "", "Q", "", ""}}));
    // Seven columns now: the next save writes seven fields on every line.
    SaveDelimitedFile(table, dir / "Tarvimo.cfg", '\t');
    EXPECT_THAT(ReadBytes(dir / "Tarvimo.cfg"), StartsWith("\t\t\t\t\t\t\r\n\tlinks\trechts\tP\t\t\t\r\n"));
}

// A text with n delimiters gives n + 1 fields, so empty text gives one empty field and "a" with a
// tab gives two. Only the delimiter passed in counts; a tab stays in the field when splitting at
// semicolons.
TEST(ScheduleFileTest, SplitFields) {
    EXPECT_THAT(SplitFields("", '\t'), ElementsAre(""));
    EXPECT_THAT(SplitFields("a", '\t'), ElementsAre("a"));
    EXPECT_THAT(SplitFields("a\t", '\t'), ElementsAre("a", ""));
    EXPECT_THAT(SplitFields("\t\t", '\t'), ElementsAre("", "", ""));
    EXPECT_THAT(SplitFields("a;b\tc", ';'), ElementsAre("a", "b\tc"));
}

TEST(ScheduleFileTest, LoadOfADirectoryFailsAndLeavesTheTableCleared) {
    TTempDir dir;
    TScheduleTable table(6, 3);
    table.SetCell(1, 1, "x");
    EXPECT_THROW(LoadDelimitedFile(table, dir.Path(), '\t'), TFileError);
    // As with a missing file, the cells are emptied but the three rows and six columns stay.
    EXPECT_EQ(CellsOf(table), Rows(3, std::vector<std::string>(6)));
}

TEST(ScheduleFileTest, SymbolicLinkIsSavedThroughToItsTarget) {
    TTempDir dir;
    ASSERT_EQ(::mkdir((dir / "daten").c_str(), 0755), 0);
    WriteBytes(dir / "daten/plan.cfg", "alt\r\n", 0600);
    ASSERT_EQ(::symlink("daten/plan.cfg", (dir / "Tarvimo.cfg").c_str()), 0);
    // Relative targets count from the directory of the link, not from the working directory. This
    // link dangles, so the save has to create the file it points to instead of replacing the link.
    ASSERT_EQ(::symlink("daten/neu.cfg", (dir / "Neu.cfg").c_str()), 0);  // target still to be made

    SaveDelimitedFile(TableOf(kExampleRows), dir / "Tarvimo.cfg", '\t');
    SaveDelimitedFile(TableOf(kExampleRows), dir / "Neu.cfg", '\t');

    struct stat info {};
    // lstat looks at the link itself, where stat would follow it and report a regular file even if
    // the link had been kept.
    ASSERT_EQ(::lstat((dir / "Tarvimo.cfg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadBytes(dir / "daten/plan.cfg"), ExampleFixture());
    ASSERT_EQ(::stat((dir / "daten/plan.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(dir / "daten/neu.cfg"), ExampleFixture());
    EXPECT_THAT(dir.Entries(), ElementsAre("Neu.cfg", "Tarvimo.cfg", "daten"));
}

TEST(ScheduleFileTest, ErrorTextIsUtf8WhateverThePathHolds) {
    TTempDir dir;
    // A lone FC is not valid UTF-8 and must appear in the message as U+FFFD, the bytes EF BF BD.
    // The valid pair C3 BC after it must pass unchanged.
    const std::string path = dir / "fehlt-\xFC-\xC3\xBC/Tarvimo.cfg";  // a Windows-1252 byte, then UTF-8
    try {
        SaveDelimitedFile(TableOf(kExampleRows), path, '\t');
        FAIL() << "a missing directory must raise";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei \"" + dir.Path() +
                      "/fehlt-\xEF\xBF\xBD-\xC3\xBC/Tarvimo.cfg\" kann nicht erstellt werden. " +
                      std::strerror(ENOENT));
    }
}

TEST(ScheduleFileTest, PathThatIsADirectoryFailsToBeCreated) {
    TTempDir dir;
    try {
        SaveDelimitedFile(TableOf(kExampleRows), dir.Path(), '\t');
        FAIL() << "a directory must not be replaced";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei \"" + dir.Path() + "\" kann nicht erstellt werden. " + std::strerror(EISDIR));
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(dir.Entries().empty());
}

// Save failures and corners that depend on permission bits: run without root's privileges.
enum class Outcome { Saved, CannotCreate, WriteError };

// One starting situation and its expected result. fileMode matters only if the file exists, and
// inPlace only if a save over an existing file succeeds.
struct SaveCase {
    const char* name;
    bool fileExists;
    mode_t fileMode;
    mode_t dirMode;
    long fileSizeLimit;  // 0: none
    Outcome outcome;
    bool inPlace;  // a successful save kept the file's inode
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFailureCase : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveFailureCase, OldFileStaysIntactOnEveryFailure) {
    const SaveCase& param = GetParam();
    test::TStateFolder state;
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    // At 260 bytes the old content fits under the 8192-byte limit, so it can be put back in place
    // even where the new text cannot be written.
    const std::string oldBytes = ExampleFixture();
    // About 20 KB, well above the size limit of the cases that fail part-way.
    Rows rows = kExampleRows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(
            {"", "Aufgabe " + std::to_string(i), "/bin/true", "01.01.2030 10:00", "1 Tag Montag", "-v"});
    const TScheduleTable table = TableOf(rows);
    const std::string newBytes = FormatDelimitedText(table, '\t');

    struct stat before {};
    if (param.fileExists) {
        WriteBytes(path, oldBytes, param.fileMode);
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
    }
    // The old file is written before the directory gets its final mode, since in a directory
    // without the write bit it could no longer be created by an ordinary user.
    test::GiveToUnprivileged(dir.Path());
    ASSERT_EQ(::chmod(dir.Path().c_str(), param.dirMode), 0);

    // The callback turns the outcome into text, either "saved" or the exception's message, so the
    // checks below can compare one string.
    const std::string result = test::RunUnprivileged(
        [&]() -> std::string {
            try {
                SaveDelimitedFile(table, path, '\t');
                return "saved";
            } catch (const TFileError& e) {
                return e.what();
            }
        },
        param.fileSizeLimit);

    // For a case without an old file, "<missing>" is what ReadBytes has to return after the
    // failure, proving that no partial file appeared.
    const std::string oldOrMissing = param.fileExists ? oldBytes : "<missing>";
    const std::vector<std::string> names = param.fileExists || param.outcome == Outcome::Saved
                                               ? std::vector<std::string>{"Tarvimo.cfg"}
                                               : std::vector<std::string>{};
    switch (param.outcome) {
        case Outcome::Saved: {
            EXPECT_EQ(result, "saved");
            EXPECT_EQ(ReadBytes(path), newBytes);
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            if (param.fileExists) {
                EXPECT_EQ(after.st_mode & 07777, param.fileMode);
                // A rename puts a new inode under the name and a rewrite in place keeps the old
                // one, so comparing inodes tells which way the save took.
                EXPECT_EQ(after.st_ino == before.st_ino, param.inPlace);
            }
            break;
        }
        case Outcome::CannotCreate:
            EXPECT_EQ(result, "Datei \"" + path + "\" kann nicht erstellt werden. " + std::strerror(EACCES));
            EXPECT_EQ(ReadBytes(path), oldOrMissing);
            break;
        case Outcome::WriteError:
            // A failure while writing gives this bare text, without the path or system reason that
            // a failure to create carries.
            EXPECT_EQ(result, "Stream-Schreibfehler");
            EXPECT_EQ(ReadBytes(path), oldOrMissing);
            break;
    }
    EXPECT_EQ(dir.Entries(), names) << "no temporary file may stay behind";
    EXPECT_EQ(state.Entries(), std::vector<std::string>{}) << "the copy of an in-place save outlived it";
}

// A file without write permission is refused even if its directory would allow a rename over it.
// If the directory is closed but the file is writable, the save rewrites it in place. The
// 8192-byte limit breaks off the new text of well over 16 KB, once for each way of saving and once
// without an old file.
INSTANTIATE_TEST_SUITE_P(
    ScheduleFileTest, SaveFailureCase,
    ::testing::Values(
        SaveCase{"ReplacedKeepingPermissionBits", true, 0604, 0755, 0, Outcome::Saved, false},
        SaveCase{"ReadOnlyFileIsNotReplaced", true, 0444, 0755, 0, Outcome::CannotCreate, false},
        SaveCase{"ReadOnlyFileInReadOnlyDirectory", true, 0444, 0555, 0, Outcome::CannotCreate, false},
        SaveCase{"DirectoryWithoutWritePermission", false, 0, 0555, 0, Outcome::CannotCreate, false},
        SaveCase{"DirectoryWithoutWritePermissionWritableFileInPlace", true, 0644, 0555, 0, Outcome::Saved,
                 true},
        SaveCase{"WriteFailsPartWay", true, 0644, 0755, 8192, Outcome::WriteError, false},
        SaveCase{"WriteFailsPartWayWithoutOldFile", false, 0, 0755, 8192, Outcome::WriteError, false},
        SaveCase{"WriteFailsPartWayInPlaceOldBytesPutBack", true, 0644, 0555, 8192, Outcome::WriteError,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScheduleFileTest, FileHeldLockedElsewhereFailsLikeAFileInUse) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    WriteBytes(path, ExampleFixture());
    // A flock lock belongs to the open file description, so this descriptor conflicts with the
    // opens made by save and load even within the same process.
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    try {
        SaveDelimitedFile(TableOf({{"neu"}}), path, '\t');
        ADD_FAILURE() << "a save must not write a file held by another writer";
    } catch (const TFileError& e) {
        // EWOULDBLOCK shows that the save gives up at once instead of waiting for the lock, which
        // would hang here because the holder is this very test.
        EXPECT_EQ(std::string(e.what()),
                  "Datei \"" + path + "\" kann nicht erstellt werden. " + std::strerror(EWOULDBLOCK));
    }
    TScheduleTable table;
    EXPECT_THROW(LoadDelimitedFile(table, path, '\t'), TFileError);
    ::close(holder);
    EXPECT_EQ(ReadBytes(path), ExampleFixture());
    EXPECT_THAT(dir.Entries(), ElementsAre("Tarvimo.cfg"));
}

TEST(ScheduleFileTest, ConcurrentSavesNeverInterleaveAndLoadsSeeWholeFiles) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    Rows a, b;
    for (int i = 0; i < 3000; ++i) {
        a.push_back({"", "A" + std::to_string(i), "/bin/true", "01.01.2030 10:00", "1 Tag Montag", "-a"});
        b.push_back({"#", "B" + std::to_string(i), "/bin/false", "02.02.2031 11:11", "2 Tage Dienstag", ""});
    }
    b.resize(2000);  // different lengths, so a mix of the two shows
    const TScheduleTable tableA = TableOf(a), tableB = TableOf(b);
    // A whole file must exist before the writers start, so that the first loads already have
    // something valid to compare.
    SaveDelimitedFile(tableA, path, '\t');

    std::vector<pid_t> writers;
    for (const TScheduleTable* table : {&tableA, &tableB}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it neither runs on into the parent's checks nor runs
        // exit handlers or flushes inherited output buffers. Its exit status reports whether any
        // of its 25 saves threw.
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 25; ++i) {
                try {
                    SaveDelimitedFile(*table, path, '\t');
                } catch (const TFileError&) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    int loads = 0, wrong = 0;
    // A status of -1 marks a writer not yet reaped. It does not read as a normal exit either, so a
    // writer whose waitpid fails ends the loop but fails the check below.
    std::vector<int> statuses(writers.size(), -1);
    for (bool running = true; running;) {
        TScheduleTable loaded;
        // A load may fail while a writer is busy and is then simply not counted. A load that
        // succeeds must give exactly one of the two tables, never a mix or a part.
        try {
            LoadDelimitedFile(loaded, path, '\t');
            ++loads;
            const Rows cells = CellsOf(loaded);
            if (cells != a && cells != b) ++wrong;
        } catch (const TFileError&) {
        }
        running = false;
        // WNOHANG returns 0 while a child still runs, and the mark is then set back so it is asked
        // again next round. Loading goes on until both writers have been reaped.
        for (std::size_t i = 0; i < writers.size(); ++i)
            if (statuses[i] == -1 && ::waitpid(writers[i], &statuses[i], WNOHANG) == 0) {
                statuses[i] = -1;
                running = true;
            }
    }
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save succeeded";
    EXPECT_GT(loads, 0);
    EXPECT_EQ(wrong, 0);
    const std::string final = ReadBytes(path);
    EXPECT_TRUE(final == FormatDelimitedText(tableA, '\t') || final == FormatDelimitedText(tableB, '\t'));
    EXPECT_THAT(dir.Entries(), ElementsAre("Tarvimo.cfg"));
}

TEST(ScheduleFileTest, ScheduleFileLiesBesideTheExecutableWhateverTheWorkingDirectory) {
    const std::string binaryDir = std::string(TARVIMO_TEST_BINARY_DIR) + "/";
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // From the root directory, a path derived from the working directory would come out wrong. The
    // old directory is restored before the results are checked, so a failed check cannot leave
    // later tests in the wrong place.
    ASSERT_EQ(::chdir("/"), 0);
    const std::string executableDir = ExecutableDirectory();
    const std::string schedule = ScheduleFilePath();
    const std::string legacy = LegacyScheduleFilePath();
    ASSERT_EQ(::chdir(cwd), 0);

    struct stat expected {
    }, actual{};
    // Inodes are compared because the same directory can be spelled in several ways, for example
    // through a symbolic link.
    ASSERT_EQ(::stat(binaryDir.c_str(), &expected), 0);
    ASSERT_EQ(::stat(executableDir.c_str(), &actual), 0);
    EXPECT_EQ(actual.st_ino, expected.st_ino);
    EXPECT_EQ(executableDir.front(), '/');
    EXPECT_EQ(executableDir.back(), '/');
    EXPECT_EQ(schedule, executableDir + "Tarvimo.cfg");
    EXPECT_EQ(legacy, executableDir + "Scheduler.cfg");
}

TEST(ScheduleFileTest, PiecesOfTheReadCutLinesAnywhereAndLoseNothing) {
    // The file is read in pieces that cut lines, and a CR LF, at every place: mixed line
    // ends over about a megabyte, one row wider than the rest after half of it.
    TTempDir dir;
    const std::string path = dir / "plan.cfg";
    std::string bytes;
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int row = 0; row < 20000; ++row) {
        bytes.append("Zeile ")
            .append(std::to_string(row))
            .append("\tprog\t14.12.2004 13:05\t1 Tag\tparameter ");
        // The padding runs from 0 to 36 bytes and the line ends rotate through three kinds, so the
        // piece boundaries fall at shifting places within lines. Row 10000 gets ten x (10000 %
        // 37), a sixth field and a lone LF.
        bytes.append(static_cast<std::size_t>(row % 37), 'x');
        if (row == 10000) bytes += "\textra";
        bytes += ends[row % 3];
    }
    WriteBytes(path, bytes);

    TScheduleTable table;
    LoadDelimitedFile(table, path, '\t');
    ASSERT_EQ(table.RowCount(), 20000);
    // The lines have five fields, but the single extra one widens all 20000 rows, including the
    // 10000 already read before it.
    ASSERT_EQ(table.ColCount(), 6);
    for (int row = 0; row < table.RowCount(); ++row) {
        // Each cell is followed by a bar, so the empty sixth cell of an ordinary row shows as two
        // bars at the end. A lost or shifted field changes the joined text, and the first wrong
        // row stops the test.
        const std::string expected =
            "Zeile " + std::to_string(row) + "|prog|14.12.2004 13:05|1 Tag|parameter " +
            std::string(static_cast<std::size_t>(row % 37), 'x') + "|" + (row == 10000 ? "extra" : "") + "|";
        std::string joined;
        for (int col = 0; col < 6; ++col) joined.append(table.GetCell(col, row)).append("|");
        ASSERT_EQ(joined, expected) << "row " << row;
    }
}

}  // namespace
}  // namespace tarvimo
