// Desktop entries read as programs to schedule: Exec's words as the entry's rules split
// them, without field codes; a link's URL; nothing for what starts nothing.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "storage/DesktopEntry.h"

using namespace tarvimo;

namespace {

// Puts the lines into a complete entry, followed by an action group with its own Exec and Name.
// Every case built with it thus also checks that the later group's "other" and "Other" do not
// replace the entry's values.
std::string Entry(const std::string& lines) {
    return "# a comment\n[Desktop Entry]\nType=Application\nName=Editor\n" + lines +
           "\n[Desktop Action new]\n"
           "Exec=other --action\nName=Other\n";
}

TEST(DesktopEntry, ExecWordsWithoutFieldCodes) {
    const struct {
        const char* exec;
        std::string program;
        std::vector<std::string> arguments;
    } cases[] = {
        {"Exec=gedit %U", "gedit", {}},
        {"Exec=firefox-esr --new-window %u", "firefox-esr", {"--new-window"}},
        {"Exec=/opt/app/run --file=%f --icon %i %c %k", "/opt/app/run", {"--file=", "--icon"}},
        {"Exec=\"/opt/My App/run\" \"zwei Worte\" 100%%", "/opt/My App/run", {"zwei Worte", "100%"}},
        // A string value's escapes come first, then the quoting of Exec.
        {"Exec=sh -c \"echo \\\\\"hi\\\\\" \\\\$HOME\"", "sh", {"-c", "echo \"hi\" $HOME"}},
        {"Exec=prog\\sname a\\tb", "prog", {"name", "a", "b"}},
        {"Exec = env  LANG=C   tool  ", "env", {"LANG=C", "tool"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto program = ParseDesktopEntry(Entry(c.exec));
        // Stops here if nothing was parsed, as the result is dereferenced below.
        ASSERT_TRUE(program);
        EXPECT_EQ(program->name, "Editor");
        EXPECT_EQ(program->program, c.program);
        EXPECT_EQ(program->arguments, c.arguments);
    }
}

TEST(DesktopEntry, ValuesOfTheEntrysOwnGroupWithBlanksAroundTheEqualsSign) {
    const auto values = DesktopEntryValues(
        "Hidden=true\n[Desktop Entry]\r\n  Hidden = true\r\nX-GNOME-Autostart-enabled\t=\tfalse \n"
        "#Terminal=true\nComment = a\\sb\\\\c\nName=Erst\nName=Zuletzt\nNo equals sign\n"
        "[Desktop Action x]\nTerminal=true\n");
    // The whole map is compared, so a stray key fails too: Terminal, found only in a comment and
    // in another group, must be absent. The later Name wins, and a\sb\\c is read as "a b\c".
    const std::map<std::string, std::string> expected = {{"Hidden", "true"},
                                                         {"X-GNOME-Autostart-enabled", "false"},
                                                         {"Comment", "a b\\c"},
                                                         {"Name", "Zuletzt"}};
    EXPECT_EQ(values, expected);
}

// Name[de] wins although the plain Name comes before it.
TEST(DesktopEntry, GermanNameFirst) {
    const auto program = ParseDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\nExec=calc\n");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->name, "Rechner");
}

// The URL takes the program's place, without the carriage return that ends its line.
TEST(DesktopEntry, LinkGivesItsUrl) {
    const auto link =
        ParseDesktopEntry("[Desktop Entry]\r\nType=Link\r\nName=Wetter\r\nURL=https://example.org/w\r\n");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->program, "https://example.org/w");
    EXPECT_EQ(link->name, "Wetter");
    EXPECT_TRUE(link->arguments.empty());
}

// "Exec=%F" counts as nothing because no word is left once the field code is gone.
TEST(DesktopEntry, NothingForWhatStartsNothing) {
    for (const char* text : {
             "",
             "[Desktop Entry]\nType=Directory\nName=Ordner\n",
             "[Desktop Entry]\nType=Application\nName=Leer\n",
             "[Desktop Entry]\nType=Application\nExec=%F\n",
             "[Other Group]\nType=Application\nExec=prog\n",
             "\x01\x02\xFF garbage = [",
         }) {
        EXPECT_FALSE(ParseDesktopEntry(text)) << text;
    }
    // A missing file and a folder in place of a file both give nothing.
    EXPECT_FALSE(ReadDesktopEntry("/nonexistent/x.desktop"));
    EXPECT_FALSE(ReadDesktopEntry("/tmp"));
}

}  // namespace
