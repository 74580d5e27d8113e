/*
 * Turns the text of a desktop entry into the program and arguments it starts, or the URL it links
 * to. ReadDesktopEntry loads the file and passes the text to ParseDesktopEntry, which collects the
 * keys of the main group and splits Exec into words. Backslashes are undone in two stages whose
 * order matters: first the escapes of the value, then those inside Exec's quotes. A file or entry
 * that cannot be used gives nullopt.
 */
#include "storage/DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileAccess.h"

namespace tarvimo {

namespace {

constexpr off_t kMaxEntrySize = 1024 * 1024;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // A carriage return is cut at the end only, which takes care of lines ending in CR LF.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The escapes of a string value: \s \n \t \r \\.
std::string UnescapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            // This covers the doubled backslash; any other character also loses its backslash, so
            // \; becomes ;.
            default:
                out += value[i];
        }
    }
    return out;
}

// Exec's words: blanks separate, double quotes group, and inside them a backslash takes
// the next character as it is. Field codes go; "%%" is a percent sign.
std::vector<std::string> ExecWords(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the text so that an empty pair of quotes still makes a word, an
    // empty argument.
    bool inWord = false, quoted = false, hadCode = false;
    const auto endWord = [&] {
        // A word that was nothing but field codes was a placeholder for files or URLs.
        if (inWord && !(word.empty() && hadCode)) words.push_back(word);
        word.clear();
        inWord = hadCode = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                // Inside quotes a percent sign is ordinary text and starts no field code.
                word += c;
            }
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == '%' && i + 1 < exec.size()) {
            // With app "a b" %U the last word has a code and no text, so endWord drops it and
            // leaves app and a b. In --file=%f only the code goes, and --file= remains.
            inWord = true;
            if (exec[++i] == '%')
                word += '%';
            else
                hadCode = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it; an unclosed quote ends here as well.
    endWord();
    return words;
}

}  // namespace

std::map<std::string, std::string> DesktopEntryValues(std::string_view text) {
    std::map<std::string, std::string> values;
    bool inEntry = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, nl));
        // Without a final newline, substr above took the whole rest, and clearing the text here
        // ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Other groups may repeat keys, as a desktop action has its own Name and Exec; these
            // must not overwrite the entry's.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // Only the first equals sign separates: Exec=env A=1 app gives the key Exec and the value
        // env A=1 app.
        const std::size_t eq = line.find('=');
        if (!inEntry || eq == std::string_view::npos) continue;
        // Trimming comes before unescaping, so a blank written as \s at either end of the value
        // survives. A key given twice keeps its last value.
        values[std::string(Trimmed(line.substr(0, eq)))] = UnescapeValue(Trimmed(line.substr(eq + 1)));
    }
    return values;
}

std::optional<TDesktopProgram> ParseDesktopEntry(std::string_view text) {
    const std::map<std::string, std::string> values = DesktopEntryValues(text);
    const auto value = [&](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // A missing key reads as empty, so the checks below treat the two alike.
    const std::string type = value("Type"), exec = value("Exec"), url = value("URL"), name = value("Name"),
                      german = value("Name[de]"), germanInGermany = value("Name[de_DE]");
    TDesktopProgram program;
    program.name = !germanInGermany.empty() ? germanInGermany : !german.empty() ? german : name;
    if (type == "Link" && !url.empty()) {
        program.program = url;
        return program;
    }
    if (type != "Application") return std::nullopt;
    std::vector<std::string> words = ExecWords(exec);
    // Exec may start with an empty pair of quotes, which gives a first word but no program.
    if (words.empty() || words.front().empty()) return std::nullopt;
    program.program = words.front();
    program.arguments.assign(words.begin() + 1, words.end());
    return program;
}

std::optional<std::string> ReadDesktopEntryText(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    // The checks go to the open descriptor, not the path, so they hold for the very file that is
    // read. The size limit is inclusive: exactly 1 MiB passes.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kMaxEntrySize)
        return std::nullopt;
    std::string text;
    if (!ReadAll(fd.Get(), text, info.st_size)) return std::nullopt;
    return text;
}

std::optional<TDesktopProgram> ReadDesktopEntry(const std::string& path) {
    const std::optional<std::string> text = ReadDesktopEntryText(path);
    if (!text) return std::nullopt;
    return ParseDesktopEntry(*text);
}

}  // namespace tarvimo
