#include "core/DesktopLauncher.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/ChildProcess.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/ExecutableLookup.h"
#include "core/LaunchRecorder.h"
#include "core/MimeDefaults.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

namespace {

// The schemes the desktop opener is trusted with; anything else is a file name or fails.
bool IsOpenableUrl(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kSchemes = {"http:", "https:", "file:", "mailto:"};
    return std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view scheme) {
        return text.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
               });
    });
}

bool IsExistingRegularFile(const std::string& path) {
    struct stat st {};
    return path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr const char* kNoOpener =
    "Kein \xD6"
    "ffner des Desktops (xdg-open) gefunden";

// How a start went: the child to watch, or why there is none (Windows-1252 words).
struct TStart {
    bool started = false;
    bool viaOpener = false;
    TSpawnedChild child;
    std::string reason;
    std::string parameters;  // UTF-8, as handed over
};

std::string SpawnFailureReason(int error, const std::string& path) {
    switch (error) {
        case ENOENT:
            // The file is there, so what is missing is the interpreter its "#!" line names.
            return IsExistingRegularFile(path) ? "Interpreter nicht gefunden" : "Datei nicht gefunden";
        case EACCES:
        case EPERM:
            return "Keine Berechtigung";
        case ENOEXEC:
            return "Kein ausf\xFChrbares Format";
        case E2BIG:
            return "Parameter zu lang";
        case ENOMEM:
        case EAGAIN:
            return "Zu wenig Speicher oder zu viele Prozesse";
        case EISDIR:
            return "Ist ein Ordner";
        default:
            return std::string("Systemfehler: ") + std::strerror(error);
    }
}

// The desktop's opener, with the target as its one argument word. xdg-open is a script,
// but it receives the target in argv, never inside a command line it would parse.
TStart OpenWithDesktop(const std::string& target) {
    TStart start;
    start.viaOpener = true;
    const auto xdgOpen = FindExecutable("xdg-open");
    if (!xdgOpen) {
        start.reason = kNoOpener;
        return start;
    }
    // xdg-open takes a leading '-' for an option and refuses it.
    const std::string argument = target.front() == '-' ? "./" + target : target;
    // The opener's own talk is not the document's output; only its status counts.
    const int rc = SpawnChild(*xdgOpen, {"xdg-open", argument}, false, &start.child);
    start.started = rc == 0;
    if (!start.started) start.reason = SpawnFailureReason(rc, *xdgOpen);
    return start;
}

// How a program text would be started, decided before anything runs: the launch and
// the question whether it could start share this one decision.
struct TStartPlan {
    enum class TWay { None, Exec, Opener } way = TWay::None;
    std::string path;    // Exec: the file to exec
    std::string reason;  // None: why nothing can start (Windows-1252)
};

TStartPlan PlanStart(const std::string& name, const TDocumentQuestion& hasApplication) {
    TStartPlan plan;
    if (IsOpenableUrl(name)) {
        plan.way = TStartPlan::TWay::Opener;
        return plan;
    }
    if (auto path = FindExecutable(name)) {
        plan.way = TStartPlan::TWay::Exec;
        plan.path = std::move(*path);
        return plan;
    }
    // A document opens only where the desktop has an application for it; the opener
    // itself would otherwise fall back to guessing a browser.
    struct stat st {};
    if (name.find('\0') != std::string::npos) {
        plan.reason = "Datei nicht gefunden";
    } else if (stat(name.c_str(), &st) != 0) {
        plan.reason = errno == EACCES ? "Keine Berechtigung" : "Datei nicht gefunden";
    } else if (S_ISDIR(st.st_mode)) {
        plan.reason = "Ist ein Ordner";
    } else if (!S_ISREG(st.st_mode) || !hasApplication(name)) {
        plan.reason = "Kein Programm f\xFCr dieses Dokument";
    } else {
        plan.way = TStartPlan::TWay::Opener;
    }
    return plan;
}

TStart Start(std::string_view program, std::string_view parameters, bool capture,
             const TDocumentQuestion& hasApplication) {
    // Blanks around the program text stay: they are part of the name the user wrote.
    const std::string name = Cp1252ToUtf8(program);
    const TStartPlan plan = PlanStart(name, hasApplication);
    if (plan.way == TStartPlan::TWay::Opener) return OpenWithDesktop(name);
    TStart start;
    if (plan.way == TStartPlan::TWay::None) {
        start.reason = plan.reason;
        return start;
    }
    start.parameters = Cp1252ToUtf8(parameters);
    std::vector<std::string> argv{name};
    for (std::string& word : SplitCommandLine(start.parameters)) argv.push_back(std::move(word));
    const int rc = SpawnChild(plan.path, argv, capture, &start.child);
    start.started = rc == 0;
    if (!start.started) start.reason = SpawnFailureReason(rc, plan.path);
    return start;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view parameters) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // also true for a word made of an empty pair of quotes
    char quote = 0;       // the quote character of an open group, or 0
    for (size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (c == '\\' && i + 1 < parameters.size() &&
            (parameters[i + 1] == '"' || parameters[i + 1] == '\'' || parameters[i + 1] == '\\')) {
            word += parameters[++i];
            inWord = true;
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (IsBlankChar(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open runs to the end of the text.
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        const bool plain = !word.empty() && std::none_of(word.begin(), word.end(), [](char c) {
            return IsBlankChar(c) || c == '"' || c == '\'' || c == '\\';
        });
        if (plain) {
            text += word;
            continue;
        }
        text += '"';
        for (const char c : word) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

void TDesktopLauncher::SetJournal(std::shared_ptr<TLaunchRecorder> journal, const TClock* clock,
                                  TLaunchTrigger tickTrigger) {
    journal_ = std::move(journal);
    clock_ = clock;
    tickTrigger_ = tickTrigger;
}

bool TDesktopLauncher::LaunchRow(const TLaunchContext& context, std::string_view program,
                                 std::string_view parameters) {
    return Launch(context.trigger.value_or(tickTrigger_), context, program, parameters);
}

void TDesktopLauncher::SkipRow(const TLaunchContext& context, std::string_view program,
                               std::string_view parameters, const std::string& reason) {
    if (!journal_ || !clock_) return;
    TLaunchEvent event;
    event.kind = TLaunchEventKind::Skipped;
    event.trigger = tickTrigger_;
    event.timeMs = event.startMs = clock_->CurrentMilliseconds();
    event.dueMs = context.dueMs;
    event.row = context.row;
    event.description = Cp1252ToUtf8(context.description);
    event.program = Cp1252ToUtf8(program);
    event.parameters = Cp1252ToUtf8(parameters);
    event.reason = reason;
    journal_->Record(std::move(event));
}

bool TDesktopLauncher::Launch(TLaunchTrigger trigger, const TLaunchContext& context, std::string_view program,
                              std::string_view parameters) {
    if (IsBlankText(program)) return false;
    const bool journalled = journal_ && clock_;
    TStart start = Start(program, parameters, journalled, hasApplication_);
    const std::chrono::milliseconds timeLimit(std::max<std::int64_t>(context.timeLimitMs, 0));
    if (!journalled) {
        if (start.started) TChildWatcher::Instance().Watch(start.child, nullptr, timeLimit);
        return start.started;
    }

    TLaunchEvent event;
    event.trigger = trigger;
    event.viaOpener = start.viaOpener;
    event.timeMs = event.startMs = clock_->CurrentMilliseconds();
    event.dueMs = context.dueMs;
    event.row = context.row;
    event.description = Cp1252ToUtf8(context.description);
    event.program = Cp1252ToUtf8(program);
    event.parameters = std::move(start.parameters);
    if (!start.started) {
        event.kind = TLaunchEventKind::Failed;
        event.reason = Cp1252ToUtf8(start.reason);
        journal_->Record(std::move(event));
        return false;
    }
    event.kind = start.viaOpener ? TLaunchEventKind::Opened : TLaunchEventKind::Started;
    event.pid = start.child.pid;
    // Out of descriptors, the program started without pipes: its end will show no output.
    if (!start.viaOpener && start.child.stdoutFd < 0) event.reason = kStartedWithoutOutput;
    // Recorded before the child is watched, so its end always follows its start.
    journal_->Record(event);
    TChildWatcher::Instance().Watch(
        start.child,
        [journal = journal_, event](const TChildEnd& end) mutable {
            event.kind = TLaunchEventKind::Ended;
            event.timeMs = event.startMs + end.durationMs;
            event.exitCode = end.exitCode;
            event.signal = end.signal;
            event.timeLimit = end.timeLimit;
            // Noticed late, the duration would be a guess: the line keeps only the time it was seen.
            event.durationMs = end.noticedLate ? -1 : end.durationMs;
            event.stdoutTail = end.stdoutTail;
            event.stderrTail = end.stderrTail;
            journal->Record(std::move(event));
        },
        timeLimit);
    return true;
}

bool HasDefaultApplication(const std::string& path) {
    return DefaultApplicationFor(path).has_value();
}

std::optional<std::string> DocumentOf(std::string_view program) {
    if (IsBlankText(program)) return std::nullopt;
    std::optional<std::string> document;
    PlanStart(Cp1252ToUtf8(program), [&](const std::string& path) {
        document = path;
        return true;
    });
    return document;
}

std::optional<std::string> WhyProgramCannotStart(std::string_view program,
                                                 const TDocumentQuestion& hasApplication) {
    if (IsBlankText(program)) return "Kein Programm";
    const std::string name = Cp1252ToUtf8(program);
    const TStartPlan plan = PlanStart(name, hasApplication);
    switch (plan.way) {
        case TStartPlan::TWay::None:
            return plan.reason;
        case TStartPlan::TWay::Opener:
            if (!FindExecutable("xdg-open")) return kNoOpener;
            return std::nullopt;
        case TStartPlan::TWay::Exec:
            break;
    }
    // What the kernel would refuse at exec, in the words a failed exec gets.
    switch (RunnableFormatProblem(plan.path)) {
        case TFormatProblem::None:
            return std::nullopt;
        case TFormatProblem::Unreadable:
            return SpawnFailureReason(EACCES, plan.path);
        case TFormatProblem::NoFormat:
            return SpawnFailureReason(ENOEXEC, plan.path);
        case TFormatProblem::NoInterpreter:
            return SpawnFailureReason(ENOENT, plan.path);
    }
    return std::nullopt;
}

bool TDesktopLauncher::IsExecutable(std::string_view fileText, const TDocumentQuestion& hasApplication) {
    // A URL names no file that a program opens, however well the opener takes it.
    if (IsOpenableUrl(Cp1252ToUtf8(fileText))) return false;
    return !WhyProgramCannotStart(fileText, hasApplication);
}

}  // namespace tarvimo
