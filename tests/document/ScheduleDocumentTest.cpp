// The open schedule: the one policy for a file changed by someone else, the runs just
// launched carried into every read again, the user's verbs and the cell rule, and the
// saves of each front end. Real files in a scratch folder; wall time on a manual clock,
// the settle time on steady time points the test chooses.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/SchedulerTick.h"
#include "document/ScheduleDocument.h"
#include "journal/StartedRuns.h"
#include "storage/FileError.h"
#include "tests/storage/StorageTestFiles.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;
using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

namespace {

using Steady = std::chrono::steady_clock;
const Steady::time_point kT0 = Steady::time_point() + std::chrono::hours(1);

constexpr const char* kDaily = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// The file's bytes: the captions, then one line per row (marker, description, program,
// next run, cycle, parameters).
std::string FileBytes(const std::vector<std::vector<std::string>>& rows) {
    std::string bytes = "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\r\n";
    for (const auto& cells : rows) {
        for (std::size_t col = 0; col < 6; ++col) {
            if (col) bytes += '\t';
            if (col < cells.size()) bytes += cells[col];
        }
        bytes += "\r\n";
    }
    return bytes;
}

std::string Two(const char* firstNext, const char* secondDescription = "zwei") {
    return FileBytes({{"", "eins", "/bin/a", firstNext, kDaily, ""},
                      {"", secondDescription, "/bin/b", "17.12.2026 09:00", kDaily, ""}});
}

std::int64_t Ms(const char* text) {
    return *ParseDateTimeMilliseconds(text);
}

// A file of this folder, opened by a document that takes every version at once.
struct TOpenFile {
    explicit TOpenFile(const std::string& bytes) {
        WriteBytes(path, bytes);
        document.Session().SetSettleTime(std::chrono::milliseconds(0));
        document.Load();
    }
    // Another program writes the file: a new inode, as a save by rename makes.
    void Outside(const std::string& bytes) const {
        WriteBytes(path + ".new", bytes);
        std::rename((path + ".new").c_str(), path.c_str());
    }
    std::string Cell(int col, int row) const { return document.Table().GetCell(col, row); }

    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    TScheduleDocument document{path};
};

}  // namespace

// The policy: what a look at the file does, by whether the table holds changes of the
// user's and what the other program changed.
TEST(ScheduleDocument, PollFollowsTheOnePolicy) {
    struct TCase {
        const char* name;
        bool modified;  // the user changed row 2's parameters
        std::string theirs;
        TPollOutcome expected;
        const char* firstNext;   // row 1's next run in the table afterwards
        const char* secondDesc;  // row 2's description afterwards
        bool stillModified;
    };
    const std::string ours = Two("17.12.2026 08:00");
    const TCase cases[] = {
        {"untouched", true, ours, TPollOutcome::Unchanged, "17.12.2026 08:00", "zwei", true},
        {"edit, no changes here", false, Two("17.12.2026 08:00", "anders"), TPollOutcome::ReadAgain,
         "17.12.2026 08:00", "anders", false},
        {"moves, no changes here", false, Two("18.12.2026 08:00"), TPollOutcome::ReadAgain,
         "18.12.2026 08:00", "zwei", false},
        {"moves under changes", true, Two("18.12.2026 08:00"), TPollOutcome::MovesTaken, "18.12.2026 08:00",
         "zwei", true},
        {"edit under changes", true, Two("17.12.2026 08:00", "anders"), TPollOutcome::NeedsDecision,
         "17.12.2026 08:00", "zwei", true},
        {"a row more under changes", true,
         FileBytes({{"", "eins", "/bin/a", "18.12.2026 08:00", kDaily, ""},
                    {"", "zwei", "/bin/b", "17.12.2026 09:00", kDaily, ""},
                    {"", "drei", "/bin/c", "17.12.2026 09:00", kDaily, ""}}),
         TPollOutcome::NeedsDecision, "17.12.2026 08:00", "zwei", true},
        {"short read", false, Two("18.12.2026 08:00") + std::string("\tnull\0byte\r\n", 12),
         TPollOutcome::Short, "17.12.2026 08:00", "zwei", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOpenFile file(ours);
        if (c.modified) {
            ASSERT_TRUE(file.document.SetCell(scParameters, 2, "mein").Fits());
        }
        if (c.theirs != ours) file.Outside(c.theirs);
        const TPoll poll = file.document.Poll(kT0, 0);
        EXPECT_EQ(poll.outcome, c.expected);
        EXPECT_EQ(file.Cell(scNextRun, 1), c.firstNext);
        EXPECT_EQ(file.Cell(scDescription, 2), c.secondDesc);
        EXPECT_EQ(file.document.Modified(), c.stillModified);
        EXPECT_EQ(file.Cell(scParameters, 2), c.modified ? "mein" : "");
        EXPECT_EQ(file.document.UndecidedVersion().has_value(), c.expected == TPollOutcome::NeedsDecision);
        if (c.expected == TPollOutcome::NeedsDecision) {
            // What the file holds, for the question.
            int lines = 0;
            for (std::size_t at = 0; (at = c.theirs.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
            EXPECT_EQ(file.document.Undecided().RowCount(), lines);
        }
        if (c.expected == TPollOutcome::Short) {
            EXPECT_TRUE(poll.report.stop.has_value());
        }
        // A version taken or decided on is not looked at again.
        if (c.expected != TPollOutcome::NeedsDecision && c.expected != TPollOutcome::Short) {
            EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::Unchanged);
        }
    }
}

TEST(ScheduleDocument, AFileThatCannotBeReadLeavesTheTable) {
    TOpenFile file(Two("17.12.2026 08:00"));
    ASSERT_EQ(std::remove(file.path.c_str()), 0);
    ASSERT_EQ(mkdir(file.path.c_str(), 0755), 0);
    const TPoll poll = file.document.Poll(kT0, 0);
    EXPECT_EQ(poll.outcome, TPollOutcome::Unreadable);
    EXPECT_FALSE(poll.error.empty());
    EXPECT_EQ(file.Cell(scDescription, 1), "eins");
}

// Kept over once, a version is not asked about again; the scheduler's later moves on it
// join the table, and the user's save keeps it, with them, as the backup.
TEST(ScheduleDocument, AVersionKeptOverTakesItsLaterMoves) {
    TOpenFile file(Two("17.12.2026 08:00"));
    ASSERT_TRUE(file.document.SetCell(scParameters, 2, "mein").Fits());
    file.Outside(Two("17.12.2026 08:00", "anders"));
    ASSERT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::NeedsDecision);
    EXPECT_TRUE(file.document.SaveMeetsUndecided(kT0));
    ASSERT_TRUE(file.document.Decide(TDecision::KeepMine, 0));
    EXPECT_FALSE(file.document.Decide(TDecision::KeepMine, 0)) << "decided once";
    EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::Unchanged);
    EXPECT_FALSE(file.document.SaveMeetsUndecided(kT0));

    const std::string moved = Two("18.12.2026 08:00", "anders");
    file.Outside(moved);
    const TPoll poll = file.document.Poll(kT0, 0);
    EXPECT_EQ(poll.outcome, TPollOutcome::MovesTaken);
    EXPECT_EQ(poll.rowsMoved, 1);
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    EXPECT_EQ(file.Cell(scDescription, 2), "zwei") << "the user's table stays theirs";

    const TSaved saved = file.document.Save(TSavePolicy::User);
    EXPECT_EQ(saved.backup, file.path + ".bak");
    EXPECT_TRUE(saved.keptOther);
    EXPECT_EQ(ReadBytes(file.path + ".bak"), moved);
    EXPECT_FALSE(file.document.Modified());
    EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::Unchanged);
}

// A save finds a scheduler's moves on disk: taken over, nothing to decide. Any other
// version needs a decision, and a version read again drops the changes.
TEST(ScheduleDocument, ASaveMeetsOnlyVersionsNobodyDecidedOn) {
    TOpenFile file(Two("17.12.2026 08:00"));
    ASSERT_TRUE(file.document.SetCell(scParameters, 2, "mein").Fits());
    file.Outside(Two("18.12.2026 08:00"));
    EXPECT_TRUE(file.document.SaveMeetsUndecided(kT0, false)) << "not looked at";
    EXPECT_FALSE(file.document.SaveMeetsUndecided(kT0));
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");

    file.Outside(Two("18.12.2026 08:00", "anders"));
    EXPECT_TRUE(file.document.SaveMeetsUndecided(kT0));
    ASSERT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::NeedsDecision);
    ASSERT_TRUE(file.document.Decide(TDecision::ReadAgain, 0));
    EXPECT_FALSE(file.document.Modified());
    EXPECT_EQ(file.Cell(scDescription, 2), "anders");
    EXPECT_EQ(file.Cell(scParameters, 2), "");
}

// Agreed to while the table could not be replaced (a cell editor was open): the next look
// reads the file, whatever the table holds, and drops the changes.
TEST(ScheduleDocument, AWishToReadAgainIsKeptForTheNextLook) {
    TOpenFile file(Two("17.12.2026 08:00"));
    ASSERT_TRUE(file.document.SetCell(scParameters, 2, "mein").Fits());
    file.document.ReadAgainAtNextPoll();
    EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::ReadAgain);
    EXPECT_EQ(file.Cell(scParameters, 2), "");
    EXPECT_FALSE(file.document.Modified());
    EXPECT_FALSE(file.document.ReadAgainWanted());
    EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::Unchanged);
}

// A version still being written waits until it has stood still for the settle time; one
// that never does is said to keep changing.
TEST(ScheduleDocument, AChangingFileIsTakenOnceItSettles) {
    TOpenFile file(Two("17.12.2026 08:00"));
    file.document.Session().SetSettleTime(std::chrono::seconds(2));
    file.Outside(Two("17.12.2026 08:00", "a"));
    EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::Unsettled);
    EXPECT_EQ(file.document.Poll(kT0 + std::chrono::seconds(1), 0).outcome, TPollOutcome::Unsettled);
    EXPECT_EQ(file.document.Poll(kT0 + std::chrono::seconds(2), 0).outcome, TPollOutcome::ReadAgain);
    EXPECT_EQ(file.Cell(scDescription, 2), "a");

    std::string description;
    TPoll poll;
    for (int second = 3; second <= 9; ++second) {
        description += 'x';
        file.Outside(Two("17.12.2026 08:00", description.c_str()));
        poll = file.document.Poll(kT0 + std::chrono::seconds(second), 0);
        ASSERT_EQ(poll.outcome, TPollOutcome::Unsettled) << second;
        EXPECT_EQ(poll.keepsChanging, second >= 9) << second;
    }
    EXPECT_EQ(file.Cell(scDescription, 2), "a");
}

// A run the tick started is carried into every version read again, whichever program
// wrote it from what it read before the launch: it does not start twice.
TEST(ScheduleDocument, RunsJustLaunchedAreCarriedIntoEveryRead) {
    const std::string before = Two("17.12.2026 08:00");
    TOpenFile file(before);
    TManualClock clock(FromMilliseconds(Ms("17.12.2026 08:00") + 5000));
    test::TRecordingLauncher launcher;
    struct TFeed final : TStatusSink {
        TScheduleDocument& document;
        const TClock& clock;
        TFeed(TScheduleDocument& d, const TClock& c) : document(d), clock(c) {}
        void SetStatusText(int, std::string_view) override {}
        void TickOutcome(const TTickOutcome& outcome) override {
            document.TakeTickOutcome(outcome, clock.CurrentMilliseconds());
        }
    } feed(file.document, clock);
    TSchedulerTick tick(file.document.Table(), clock, launcher, feed);
    tick.HoldOffTicks = 0;
    ASSERT_TRUE(tick.Tick());
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    EXPECT_FALSE(file.document.Modified()) << "the tick's moves are no change of the user's";

    // Read before the launch, edited elsewhere, saved after it.
    file.Outside(Two("17.12.2026 08:00", "anders"));
    const TPoll poll = file.document.Poll(kT0, clock.CurrentMilliseconds());
    ASSERT_EQ(poll.outcome, TPollOutcome::ReadAgain);
    EXPECT_EQ(poll.rowsMoved, 1);
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    EXPECT_EQ(file.Cell(scDescription, 2), "anders");
    clock.AdvanceMilliseconds(1000);
    ASSERT_TRUE(tick.Tick()) << "the tick goes on with the table read";
    EXPECT_EQ(launcher.launches.size(), 1u) << "started twice";

    // The same through a decision to read again, and through a load.
    ASSERT_TRUE(file.document.SetCell(scParameters, 2, "mein").Fits());
    file.Outside(Two("17.12.2026 08:00", "nochmal"));
    ASSERT_EQ(file.document.Poll(kT0, clock.CurrentMilliseconds()).outcome, TPollOutcome::NeedsDecision);
    ASSERT_TRUE(file.document.Decide(TDecision::ReadAgain, clock.CurrentMilliseconds()));
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    file.Outside(before);
    file.document.Load();
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    clock.AdvanceMilliseconds(1000);
    tick.Tick();
    EXPECT_EQ(launcher.launches.size(), 1u) << "started twice";
}

// The hand-over as the document meets it: a run the journal shows started by the other
// scheduler is skipped and rolled forward, and carried into a read again as a launch is; a
// scheduler's move reaches a row the user changed in another cell.
TEST(ScheduleDocument, ARunStartedElsewhereIsSkippedAndCarriedOver) {
    const std::string before = Two("17.12.2026 08:00");
    TOpenFile file(before);
    const std::string journal = file.path + ".journal";
    TLaunchEvent started;
    started.trigger = TLaunchTrigger::CommandLine;
    started.timeMs = started.startMs = Ms("17.12.2026 08:00") + 120;
    started.dueMs = Ms("17.12.2026 08:00");
    started.row = 1;
    started.pid = 4242;
    started.description = "eins";
    started.program = "/bin/a";
    WriteBytes(journal, FormatJournalLine(started));
    TJournalStartedRuns startedRuns(journal);
    TManualClock clock(FromMilliseconds(Ms("17.12.2026 08:00") + 8000));
    test::TRecordingLauncher launcher;
    struct TFeed final : TStatusSink {
        TScheduleDocument& document;
        const TClock& clock;
        TFeed(TScheduleDocument& d, const TClock& c) : document(d), clock(c) {}
        void SetStatusText(int, std::string_view) override {}
        void TickOutcome(const TTickOutcome& outcome) override {
            document.TakeTickOutcome(outcome, clock.CurrentMilliseconds());
        }
    } feed(file.document, clock);
    TSchedulerTick tick(file.document.Table(), clock, launcher, feed);
    tick.SetStartedRuns(&startedRuns);
    tick.HoldOffTicks = 0;
    ASSERT_TRUE(tick.Tick());
    EXPECT_TRUE(launcher.launches.empty()) << "started twice";
    ASSERT_EQ(launcher.skips.size(), 1u);
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");

    // The version read before the skip comes again: the skip is carried over.
    file.Outside(Two("17.12.2026 08:00", "anders"));
    const TPoll poll = file.document.Poll(kT0, clock.CurrentMilliseconds());
    ASSERT_EQ(poll.outcome, TPollOutcome::ReadAgain);
    EXPECT_EQ(poll.rowsMoved, 1);
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    clock.AdvanceMilliseconds(1000);
    tick.Tick();
    EXPECT_TRUE(launcher.launches.empty()) << "started twice";
    EXPECT_EQ(launcher.skips.size(), 1u);
}

TEST(ScheduleDocument, AMoveReachesARowTheUserChangedElsewhere) {
    TOpenFile file(Two("17.12.2026 08:00"));
    ASSERT_TRUE(file.document.KeepsVersionInHand());
    ASSERT_TRUE(file.document.SetCell(scDescription, 1, "meins").Fits());
    file.Outside(Two("18.12.2026 08:00"));
    const TPoll poll = file.document.Poll(kT0, 0);
    ASSERT_EQ(poll.outcome, TPollOutcome::MovesTaken);
    EXPECT_EQ(poll.rowsMoved, 1);
    EXPECT_EQ(file.Cell(scNextRun, 1), "18.12.2026 08:00");
    EXPECT_EQ(file.Cell(scDescription, 1), "meins");
    EXPECT_TRUE(file.document.Modified());
}

TEST(ScheduleDocument, VerbsChangeTheTableAndMarkItModified) {
    TOpenFile file(Two("17.12.2026 08:00"));
    TScheduleDocument& document = file.document;
    EXPECT_FALSE(document.Modified());

    EXPECT_EQ(document.AddRowAfter(1), 2);
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(document.Table().RowCount(), 4);
    EXPECT_EQ(file.Cell(scDescription, 3), "zwei");
    EXPECT_EQ(document.AddRowAfter(0), 1) << "0: before the first";

    document.Save(TSavePolicy::OverVersionRead);
    EXPECT_FALSE(document.Modified());
    EXPECT_TRUE(document.MoveRow(4, 1));
    EXPECT_EQ(file.Cell(scDescription, 1), "zwei");
    EXPECT_FALSE(document.MoveRow(0, 1)) << "the captions stay";
    EXPECT_TRUE(document.Modified());

    document.Save(TSavePolicy::OverVersionRead);
    EXPECT_TRUE(document.SwitchRow(1));
    EXPECT_EQ(file.Cell(scMarker, 1), "#");
    EXPECT_TRUE(document.Modified());
    EXPECT_TRUE(document.SwitchRow(1));
    EXPECT_EQ(file.Cell(scMarker, 1), "");
    EXPECT_FALSE(document.SwitchRow(0));
    EXPECT_EQ(file.Cell(scMarker, 0), "");

    EXPECT_TRUE(document.SetProgram(1, "/bin/neu", "-x").Fits());
    EXPECT_TRUE(document.SetCycle(1, "5").Fits());
    EXPECT_EQ(file.Cell(scProgram, 1), "/bin/neu");
    EXPECT_EQ(file.Cell(scParameters, 1), "-x");
    EXPECT_EQ(file.Cell(scCycle, 1), "5");
    EXPECT_FALSE(document.SetProgram(1, "/bin/b", "a\tb").Fits());
    EXPECT_EQ(file.Cell(scProgram, 1), "/bin/neu") << "nothing of a refused program is written";
    EXPECT_THROW(document.SetCell(scProgram, 0, "x"), std::out_of_range);

    // Down to the last row, which is emptied, its marker too.
    while (document.Table().RowCount() > 2) ASSERT_TRUE(document.RemoveRow(1));
    document.Save(TSavePolicy::OverVersionRead);
    ASSERT_TRUE(document.SwitchRow(1));
    ASSERT_TRUE(document.RemoveRow(1));
    EXPECT_EQ(document.Table().RowCount(), 2);
    for (int col = 0; col < document.Table().ColCount(); ++col) EXPECT_EQ(file.Cell(col, 1), "") << col;
    EXPECT_TRUE(document.Modified());
    EXPECT_FALSE(document.RemoveRow(2));

    EXPECT_TRUE(document.Revert());
    EXPECT_EQ(file.Cell(scMarker, 1), "");
    EXPECT_FALSE(document.Modified());
}

// The cell rule on the document's verbs: a refused text writes nothing, and leaves the
// table unchanged for the user.
TEST(ScheduleDocument, SetCellWritesOnlyWhatACellMayHold) {
    const std::pair<std::string, TCellFault> cases[] = {
        {"/usr/bin/b\xE4r -x \"a b\"", TCellFault::None},
        {"a\tb", TCellFault::Separator},
        {"ab\r\n", TCellFault::Separator},
        {"x\x1b[31m", TCellFault::Control},
    };
    for (const auto& [bytes, fault] : cases) {
        SCOPED_TRACE(bytes);
        TOpenFile file(Two("17.12.2026 08:00"));
        EXPECT_EQ(file.document.SetCell(scDescription, 1, bytes).fault, fault);
        EXPECT_EQ(file.Cell(scDescription, 1), fault == TCellFault::None ? bytes : "eins");
        EXPECT_EQ(file.document.Modified(), fault == TCellFault::None);
        EXPECT_EQ(file.document.SetCycle(1, bytes).fault, fault);
    }
}

// Run options make their column only when a row gets some: a schedule without options
// keeps its bytes through a load, a blank text and a save.
TEST(ScheduleDocument, RunOptionsMakeTheirColumnOnlyWhenARowGetsSome) {
    const std::string plain = Two("17.12.2026 08:00");
    TOpenFile file(plain);
    TScheduleDocument& document = file.document;
    EXPECT_TRUE(document.SetRunOptions(1, "").Fits());
    EXPECT_TRUE(document.SetRunOptions(2, "   ").Fits());
    EXPECT_FALSE(document.Modified()) << "a blank text for a table without options changes nothing";
    EXPECT_EQ(document.Table().ColCount(), kScheduleColumnCount);
    document.Save(TSavePolicy::User);
    EXPECT_EQ(ReadBytes(file.path), plain);

    EXPECT_EQ(document.SetRunOptions(1, "Einzeln\x1b").fault, TCellFault::Control);
    EXPECT_EQ(document.SetRunOptions(1, "Einzeln\tNachholen").fault, TCellFault::Separator);
    EXPECT_EQ(document.Table().ColCount(), kScheduleColumnCount) << "a refused text makes no column";
    EXPECT_FALSE(document.Modified());
    EXPECT_THROW(document.SetRunOptions(0, "Einzeln"), std::out_of_range);
    EXPECT_THROW(document.SetRunOptions(3, "Einzeln"), std::out_of_range);

    EXPECT_TRUE(document.SetRunOptions(2, "Einzeln, sp\xE4ter").Fits());
    EXPECT_TRUE(document.Modified());
    document.Save(TSavePolicy::User);
    EXPECT_EQ(ReadBytes(file.path),
              "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n"
              "\teins\t/bin/a\t17.12.2026 08:00\t" +
                  std::string(kDaily) +
                  "\t\t\r\n"
                  "\tzwei\t/bin/b\t17.12.2026 09:00\t" +
                  kDaily + "\t\tEinzeln, sp\xE4ter\r\n");

    // Emptied again, the column stays (it is the table's now) and only the cell changes.
    EXPECT_TRUE(document.SetRunOptions(2, "").Fits());
    EXPECT_EQ(document.Table().ColCount(), kScheduleColumnCount + 1);
    EXPECT_EQ(file.Cell(kScheduleColumnCount, 2), "");
}

// Each front end's save: what it writes over, and what it keeps as a backup.
TEST(ScheduleDocument, SavesKeepWhatTheirPolicySays) {
    const std::string ours = Two("17.12.2026 08:00");
    const std::string theirs = Two("17.12.2026 08:00", "anders");
    {
        SCOPED_TRACE("a command's save over the version read");
        TOpenFile file(ours);
        ASSERT_TRUE(file.document.SetCell(scParameters, 1, "mein").Fits());
        file.Outside(theirs);
        EXPECT_THROW(file.document.Save(TSavePolicy::OverVersionRead), TFileChanged);
        EXPECT_EQ(ReadBytes(file.path), theirs);
        EXPECT_TRUE(file.document.Modified());
        EXPECT_EQ(file.dir.Entries(), std::vector<std::string>{"Tarvimo.cfg"});
    }
    {
        SCOPED_TRACE("the user's save over another version");
        TOpenFile file(ours);
        ASSERT_TRUE(file.document.SetCell(scParameters, 1, "mein").Fits());
        EXPECT_EQ(file.document.Save(TSavePolicy::User).backup, "") << "over the version read: no backup";
        ASSERT_TRUE(file.document.SetCell(scParameters, 1, "wieder").Fits());
        file.Outside(theirs);
        const TSaved saved = file.document.Save(TSavePolicy::User);
        EXPECT_EQ(saved.backup, file.path + ".bak");
        EXPECT_TRUE(saved.keptOther);
        EXPECT_EQ(ReadBytes(file.path + ".bak"), theirs);
        EXPECT_NE(ReadBytes(file.path).find("\twieder\r\n"), std::string::npos);
        EXPECT_FALSE(file.document.Modified());
    }
    {
        SCOPED_TRACE("the unattended save always keeps the old file");
        TOpenFile file(ours);
        WriteBytes(file.path + ".bak", "older");
        ASSERT_TRUE(file.document.SetCell(scParameters, 1, "mein").Fits());
        const TSaved saved = file.document.Save(TSavePolicy::Unattended);
        EXPECT_EQ(saved.backup, file.path + ".1.bak");
        EXPECT_FALSE(saved.keptOther);
        EXPECT_EQ(ReadBytes(file.path + ".1.bak"), ours);
        EXPECT_EQ(ReadBytes(file.path + ".bak"), "older");
    }
}

// While this document holds the scheduler lock no other scheduler ticks the file: no copy
// of the version in hand is kept, and every outside change of a changed table is decided on.
TEST(ScheduleDocument, UnderTheLockNoVersionInHandIsKept) {
    TOpenFile file(Two("17.12.2026 08:00"));
    EXPECT_TRUE(file.document.KeepsVersionInHand());
    ASSERT_TRUE(file.document.HoldSchedulerLock());
    file.document.Load();
    EXPECT_FALSE(file.document.KeepsVersionInHand());
    ASSERT_TRUE(file.document.SetCell(scParameters, 2, "mein").Fits());
    EXPECT_FALSE(file.document.Revert());
    file.Outside(Two("18.12.2026 08:00"));
    EXPECT_EQ(file.document.Poll(kT0, 0).outcome, TPollOutcome::NeedsDecision);
    file.document.ReleaseSchedulerLock();
    file.document.Save(TSavePolicy::User);
    EXPECT_TRUE(file.document.KeepsVersionInHand());
}

// Open: an interrupted save is undone first; a file that cannot be read leaves the
// captions and one empty row, and says why.
TEST(ScheduleDocument, OpenLeavesAnEmptyScheduleForAMissingFile) {
    TTempDir dir;
    TScheduleDocument document(dir / "Tarvimo.cfg");
    const TOpened opened = document.Open();
    EXPECT_EQ(opened.recovery.outcome, TRecovery::Nothing);
    EXPECT_FALSE(opened.report);
    EXPECT_FALSE(opened.loadError.empty());
    EXPECT_EQ(document.Table().RowCount(), 2);
    EXPECT_EQ(document.Table().GetCell(scNextRun, 0), "Ausf\xFChrung");
    EXPECT_FALSE(document.Modified());

    WriteBytes(dir / "Tarvimo.cfg", Two("17.12.2026 08:00") + std::string("\0rest", 5));
    const TOpened again = document.Open();
    ASSERT_TRUE(again.report);
    EXPECT_TRUE(again.report->stop.has_value());
    EXPECT_EQ(document.Table().GetCell(scDescription, 2), "zwei");
}
