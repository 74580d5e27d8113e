// Which application opens a document: the desktop's own tool (the real xdg-mime) on a
// desktop set up in temporary XDG directories, and the folders whose files decide it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/DesktopLauncher.h"
#include "core/MimeDefaults.h"
#include "tests/support/GenericDesktop.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

// Gives each test its own fresh folder under /tmp and puts the working directory back afterwards,
// since that directory belongs to the whole process and a test here changes it.
class MimeDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-mime-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        oldCwd_ = fs::current_path();
    }
    void TearDown() override {
        // Leaves the folder before deleting it; otherwise the process would stay in a directory
        // that no longer exists, and the next relative lookup would fail.
        fs::current_path(oldCwd_);
        // With an error code, remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Writes the bytes unchanged and returns the full path. The stream is a temporary, closed at
    // the end of its statement, so the content is on disk before a caller asks about the file.
    std::string Document(const std::string& name, const std::string& content) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return (dir_ / name).string();
    }

    fs::path dir_;
    fs::path oldCwd_;
};

// The type is the one the opener acts on: taken from the content as xdg-mime takes it, so
// a ".csv" of plain text is a text file, whatever its name suggests.
TEST_F(MimeDefaultsTest, TheDesktopsToolDecidesTypeAndApplication) {
    // A named object, so it lives until the test body ends and is gone before TearDown removes
    // dir_. Both types it is given expect the viewer below; the zip file's type is not among them
    // and expects no application.
    const test::TGenericDesktop desktop(dir_, "#!/bin/sh\n", {"text/plain", "image/png"});
    // The length is given because the bytes hold NULs, at which a plain literal would end: 8 bytes
    // of signature, 4 of chunk length and 4 of "IHDR" make 16.
    static const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const struct {
        const char* name;
        std::string content;
        std::optional<std::string> application;
    } cases[] = {
        {"Brief.txt", "Sehr geehrte Damen und Herren,\n", "tarvimo-betrachter.desktop"},
        {"Liste.csv", "a;b\n1;2\n", "tarvimo-betrachter.desktop"},
        {"-Strich.txt", "Text\n", "tarvimo-betrachter.desktop"},
        {"Bild", kPng, "tarvimo-betrachter.desktop"},
        {"Archiv.zip", std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + std::string(40, '\0'), std::nullopt},
    };
    // Needed for "-Strich.txt", which is asked for by its bare name and so must be found from the
    // working directory.
    fs::current_path(dir_);
    for (const auto& c : cases) {
        // A name beginning with '-' is asked for as a relative name, never as an option.
        const std::string path = Document(c.name, c.content);
        const std::string asked = c.name[0] == '-' ? std::string(c.name) : path;
        EXPECT_EQ(DefaultApplicationFor(asked), c.application) << c.name;
        EXPECT_EQ(HasDefaultApplication(asked), c.application.has_value()) << c.name;
    }
}

TEST_F(MimeDefaultsTest, NoToolNoApplication) {
    const test::TGenericDesktop desktop(dir_, "#!/bin/sh\n", {"text/plain"});
    const std::string path = Document("Brief.txt", "Text\n");
    // Proves first that this desktop does answer, so the empty answer further down can only come
    // from the changed PATH.
    ASSERT_TRUE(DefaultApplicationFor(path));
    const char* oldPath = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir_ / "bin").c_str(), 1);  // nothing there
    // EXPECT, not ASSERT: after a failure the test must still go on to restore PATH.
    EXPECT_EQ(DefaultApplicationFor(path), std::nullopt);
    setenv("PATH", saved.c_str(), 1);
}

TEST(MimeAnswers, ReadAsTheToolWritesThem) {
    // Both readers get the same output. Each takes the first line, trims it and drops what follows
    // a ';'. They differ in what they accept: a type must look like one, so "betrachter.desktop"
    // and the error message give none, while the application reader returns either as it stands.
    const struct {
        const char* output;
        std::optional<std::string> type, application;
    } cases[] = {
        {"text/plain\n", "text/plain", "text/plain"},
        {"text/plain; charset=utf-8\n", "text/plain", "text/plain"},
        {"  image/png \r\n", "image/png", "image/png"},
        {"betrachter.desktop\nmehr\n", std::nullopt, "betrachter.desktop"},
        {"", std::nullopt, std::nullopt},
        {" \n", std::nullopt, std::nullopt},
        {"cannot open `x' (No such file or directory)\n", std::nullopt,
         "cannot open `x' (No such file or directory)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFileType(c.output), c.type) << c.output;
        EXPECT_EQ(ReadDefaultApplication(c.output), c.application) << c.output;
    }
    // The "./" in front keeps a leading '-' from being read as an option by xdg-mime.
    EXPECT_EQ(FileTypeQuestion("-a.txt"),
              (std::vector<std::string>{"xdg-mime", "query", "filetype", "./-a.txt"}));
    EXPECT_EQ(DefaultApplicationQuestion("text/plain"),
              (std::vector<std::string>{"xdg-mime", "query", "default", "text/plain"}));
}

// The folders to watch follow the XDG variables, their defaults when unset or empty, and
// skip relative entries, as the desktop's own lookups do.
TEST(MimeDataFolders, FollowTheBaseDirectories) {
    // A null pointer means the variable is unset, "" that it is set but empty.
    struct TEnv {
        const char* configHome;
        const char* configDirs;
        const char* dataHome;
        const char* dataDirs;
        std::vector<std::string> folders;
    };
    // The order counts: configuration home, configuration folders, data home, data folders, with
    // each data folder giving "applications" and then "mime". In the second case
    // "/cd1::relative:/cd2" leaves /cd1 and /cd2, as the empty and the relative entry drop out. In
    // the third the relative data home is replaced by the default below HOME.
    const TEnv cases[] = {
        {nullptr,
         nullptr,
         nullptr,
         nullptr,
         {"/home/u/.config", "/etc/xdg", "/home/u/.local/share/applications", "/home/u/.local/share/mime",
          "/usr/local/share/applications", "/usr/local/share/mime", "/usr/share/applications",
          "/usr/share/mime"}},
        {"/c",
         "/cd1::relative:/cd2",
         "/d",
         "/dd",
         {"/c", "/cd1", "/cd2", "/d/applications", "/d/mime", "/dd/applications", "/dd/mime"}},
        {"",
         "",
         "relative",
         "",
         {"/home/u/.config", "/etc/xdg", "/home/u/.local/share/applications", "/home/u/.local/share/mime",
          "/usr/local/share/applications", "/usr/local/share/mime", "/usr/share/applications",
          "/usr/share/mime"}},
    };
    // Same order as the values array in the loop below; the two are paired by index. HOME is set
    // too, so the expected defaults do not depend on who runs the test.
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"};
    std::vector<std::optional<std::string>> saved;
    // Copies the texts, because setenv may invalidate them, and keeps "unset" apart from "empty"
    // so that both can be restored exactly.
    for (const char* name : names)
        saved.push_back(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt);
    for (const TEnv& c : cases) {
        const char* values[] = {c.configHome, c.configDirs, c.dataHome, c.dataDirs, "/home/u"};
        for (int i = 0; i < 5; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(MimeDataFolders(), c.folders) << (c.configHome ? c.configHome : "(unset)");
    }
    // Other tests in this process would otherwise look for their files below /home/u.
    for (int i = 0; i < 5; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);

    for (const char* name : {"mimeapps.list", "kde-mimeapps.list", "defaults.list", "mimeinfo.cache",
                             "mime.cache", "tarvimo-betrachter.desktop"})
        EXPECT_TRUE(IsMimeDataFile(name)) << name;
    // "mimeapps.list.tmp" shows that a known name with something appended does not count.
    for (const char* name : {"kdeglobals", "user-dirs.dirs", "mimeapps.list.tmp", "globs2"})
        EXPECT_FALSE(IsMimeDataFile(name)) << name;
}

// What a launch must have answered first: a document, nothing else.
TEST_F(MimeDefaultsTest, OnlyADocumentNeedsTheAnswer) {
    const std::string document = Document("Brief.txt", "Text\n");
    // Exists on purpose: its refusal below is then due to being a folder, not to being missing
    // like "fehlt.txt".
    fs::create_directory(dir_ / "Ordner");
    EXPECT_EQ(DocumentOf(document), document);
    EXPECT_EQ(DocumentOf("/bin/sh"), std::nullopt);
    EXPECT_EQ(DocumentOf("sh"), std::nullopt);
    EXPECT_EQ(DocumentOf("https://example.org/Brief.txt"), std::nullopt);
    EXPECT_EQ(DocumentOf((dir_ / "fehlt.txt").string()), std::nullopt);
    EXPECT_EQ(DocumentOf((dir_ / "Ordner").string()), std::nullopt);
    EXPECT_EQ(DocumentOf("  "), std::nullopt);
}

}  // namespace
