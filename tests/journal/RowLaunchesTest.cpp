// Which launches belong to a row: rows moved or removed since the launch, two equal rows,
// rows of one program told apart by their parameters, and a run at once, which hands no
// parameters over.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "journal/RowLaunches.h"
#include "tests/support/ScheduleTables.h"

using namespace tarvimo;

namespace {

// Fixes time zone and language, so the results do not depend on the machine's settings.
class RowLaunchesTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LANG", "C", 1);
        // The C library takes over a changed TZ for local time only when tzset is called, so this
        // must follow setenv.
        tzset();
    }
};

// The launch as the journal recorded it: row is the number the row had then, which may belong to
// another row by now.
TLaunchEvent Launch(int row, const std::string& description, const std::string& program,
                    const std::string& parameters, TLaunchTrigger trigger = TLaunchTrigger::Tick) {
    TLaunchEvent event;
    event.row = row;
    event.description = description;
    event.program = program;
    event.parameters = parameters;
    event.trigger = trigger;
    return event;
}

// Asks every data row and collects all that claim the launch, so a case can expect none, one or
// several holders. Row 0 is the heading, so counting starts at 1.
std::vector<int> RowsHolding(const TScheduleTable& table, const TLaunchEvent& event) {
    std::vector<int> rows;
    const TColumnMap columns = ResolveColumns(table);
    for (int row = 1; row < table.RowCount(); ++row) {
        const auto launches = RowLaunchesOf(table, columns, row);
        if (launches && launches->Holds(event)) rows.push_back(row);
    }
    return rows;
}

TEST_F(RowLaunchesTest, TheTextsDecideAndTheNumberTellsEqualRowsApart) {
    // The first entry of rows becomes table row 1. Description, program and parameters are the
    // second, third and sixth cell; cells left out at the end count as empty.
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rows;  // the table now
        TLaunchEvent launch;
        std::vector<int> holders;
    };
    // Most cases set texts against number. With equal rows at 1 and 3, a launch from row 3 belongs
    // to 3 alone; a launch from row 2, where another program stands now, fits both, so both hold
    // it. Blanks round the parameters do not matter: " /etc /b " in the table matches "/etc /b" in
    // the launch.
    const Case cases[] = {
        {"nothing moved",
         {{"", "Sicherung", "/bin/sicherung", "", "", "-v"}, {"", "Bericht", "/bin/bericht"}},
         Launch(1, "Sicherung", "/bin/sicherung", "-v"),
         {1}},
        {"sorted since: the row took its launches along, the row now at 1 has none",
         {{"", "Bericht", "/bin/bericht"}, {"", "Sicherung", "/bin/sicherung", "", "", "-v"}},
         Launch(1, "Sicherung", "/bin/sicherung", "-v"),
         {2}},
        {"removed since: the row that moved up into its number does not take it",
         {{"", "Bericht", "/bin/bericht"}},
         Launch(1, "Sicherung", "/bin/sicherung", "-v"),
         {}},
        {"two equal rows: each has its own launches",
         {{"", "Sicherung", "/bin/sicherung"}, {"", "Andere", "/bin/x"}, {"", "Sicherung", "/bin/sicherung"}},
         Launch(3, "Sicherung", "/bin/sicherung", ""),
         {3}},
        {"two equal rows, moved since: nothing tells which, so both",
         {{"", "Sicherung", "/bin/sicherung"}, {"", "Andere", "/bin/x"}, {"", "Sicherung", "/bin/sicherung"}},
         Launch(2, "Sicherung", "/bin/sicherung", ""),
         {1, 3}},
        {"one program, other parameters: told apart even after a move",
         {{"", "", "/usr/bin/rsync", "", "", "/home /b"}, {"", "", "/usr/bin/rsync", "", "", " /etc /b "}},
         Launch(1, "", "/usr/bin/rsync", "/etc /b"),
         {2}},
        {"a run at once hands no parameters: the number decides among rows of one program",
         {{"", "", "/usr/bin/rsync", "", "", "/home /b"}, {"", "", "/usr/bin/rsync", "", "", "/etc /b"}},
         Launch(2, "", "/usr/bin/rsync", "", TLaunchTrigger::Button),
         {2}},
        {"parameters edited since: the row keeps its launches",
         {{"", "Sicherung", "/bin/sicherung", "", "", "-v"}},
         Launch(1, "Sicherung", "/bin/sicherung", "-q"),
         {1}},
        {"parameters of both edited since: the number decides",
         {{"", "", "/usr/bin/rsync", "", "", "/home /c"}, {"", "", "/usr/bin/rsync", "", "", "/etc /c"}},
         Launch(2, "", "/usr/bin/rsync", "/etc /b"),
         {2}},
        {"another description is another row",
         {{"", "Sicherung", "/bin/sicherung"}},
         Launch(1, "Fremd", "/bin/sicherung", ""),
         {}},
        {"texts compared as the journal holds them, UTF-8",
         {{"", "T\xE4gliche Sicherung", "/bin/sicherung"}},
         Launch(1, "T\xC3\xA4gliche Sicherung", "/bin/sicherung", ""),
         {1}},
    };
    for (const Case& c : cases) {
        const TScheduleTable table = test::ScheduleWithRows(c.rows);
        // Compares the whole list, so a row that wrongly claims the launch fails the case just as
        // a missing one does.
        EXPECT_EQ(RowsHolding(table, c.launch), c.holders) << c.what;
    }
}

TEST_F(RowLaunchesTest, NoRuleOutsideTheDataRows) {
    const TScheduleTable table = test::ScheduleWithRows({{"", "Sicherung", "/bin/sicherung"}});
    const TColumnMap columns = ResolveColumns(table);
    // Row 0 is the heading, and row 2 is one past the end of a table with a single data row. Both
    // give an empty result, so callers must check before they use it, as RowsHolding does.
    EXPECT_FALSE(RowLaunchesOf(table, columns, 0));
    EXPECT_FALSE(RowLaunchesOf(table, columns, 2));
    // The counterpart: the same table and columns do give a rule for row 1, so the two refusals
    // come from the row number.
    ASSERT_TRUE(RowLaunchesOf(table, columns, 1));
}

}  // namespace
