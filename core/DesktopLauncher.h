#pragma once
// Starting a row's program on a Linux desktop, never through a shell: an executable is
// spawned directly with its argument words; any other existing file or a URL goes to
// the desktop's opener (xdg-open) as its one argument.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LaunchEvent.h"
#include "core/Launcher.h"

namespace tarvimo {

class TClock;
class TLaunchRecorder;

// Whether the desktop has an application for an existing document (a UTF-8 path).
using TDocumentQuestion = std::function<bool(const std::string& path)>;
// The desktop's own answer (MimeDefaults.h): may wait a couple of seconds for xdg-mime.
bool HasDefaultApplication(const std::string& path);

// The document (a UTF-8 path) whose application decides whether this program text
// (Windows-1252) starts: an existing regular file that is no executable. nullopt for
// anything else (an executable, a URL, a text that cannot start for another reason).
// Asks no question: who must have the answer ready before a launch looks here.
std::optional<std::string> DocumentOf(std::string_view program);

class TDesktopLauncher final : public TLauncher {
public:
    // From now on every launch is recorded in `journal` (null: none), with times from
    // `clock`; the tick's launches count as `tickTrigger`. With a journal a started
    // program's standard output and error are read and their ends kept; without one they
    // go to /dev/null. Either way they never reach ours.
    void SetJournal(std::shared_ptr<TLaunchRecorder> journal, const TClock* clock,
                    TLaunchTrigger tickTrigger = TLaunchTrigger::Tick);
    // Who answers, before a document goes to the desktop's opener, whether it has an
    // application: a window sets one that answers from what it asked beforehand.
    void SetDocumentQuestion(TDocumentQuestion hasApplication) {
        hasApplication_ = std::move(hasApplication);
    }

    // False for a blank program text without trying anything. Cells are Windows-1252
    // and are converted to UTF-8 before any lookup or exec. A document or URL counts
    // as started once the desktop's opener runs; how the opener ends is journalled.
    // A context's time limit stops the started program's process group when it outlives
    // it; for a document or URL that is the opener's: an application the opener handed
    // the document to elsewhere (one that runs already, one the desktop starts) is not
    // ours to stop, and it is not.
    bool LaunchProgram(std::string_view program, std::string_view parameters) override {
        return LaunchRow({}, program, parameters);
    }
    bool LaunchRow(const TLaunchContext& context, std::string_view program,
                   std::string_view parameters) override;
    // A "skip" line in the journal, as the tick's launch would have been recorded.
    void SkipRow(const TLaunchContext& context, std::string_view program, std::string_view parameters,
                 const std::string& reason) override;

    // True when the text names an executable the kernel can start, or an existing file
    // whose MIME type has a default application on this desktop (WhyProgramCannotStart
    // finds nothing); false for a URL, which names no file. `hasApplication` answers for
    // documents: a window passes one that never keeps its thread waiting.
    bool IsExecutable(std::string_view fileText,
                      const TDocumentQuestion& hasApplication = HasDefaultApplication);

    // The run-at-once command's "open": the program with empty parameters.
    bool RunAtOnce(std::string_view program, const TLaunchContext& context = {}) {
        return Launch(TLaunchTrigger::Button, context, program, {});
    }

private:
    bool Launch(TLaunchTrigger trigger, const TLaunchContext& context, std::string_view program,
                std::string_view parameters);

    std::shared_ptr<TLaunchRecorder> journal_;
    const TClock* clock_ = nullptr;
    TLaunchTrigger tickTrigger_ = TLaunchTrigger::Tick;
    TDocumentQuestion hasApplication_ = HasDefaultApplication;
};

// Why a launch of this program text (Windows-1252) would fail, in the words a failed
// launch records ("Datei nicht gefunden", "Keine Berechtigung", ...), Windows-1252;
// nullopt when it would start. Looks only: nothing is started.
std::optional<std::string> WhyProgramCannotStart(
    std::string_view program, const TDocumentQuestion& hasApplication = HasDefaultApplication);

// The parameter string split into argument words as a command line is: blanks separate,
// double or single quotes group, a backslash escapes a following quote or backslash and
// is otherwise kept, "" is an empty word. No expansion of any kind.
std::vector<std::string> SplitCommandLine(std::string_view parameters);
// The words as one parameter text that SplitCommandLine splits into them again: a word
// with a blank, a quote or a backslash goes in double quotes, an empty one is "".
std::string JoinCommandLine(const std::vector<std::string>& words);

}  // namespace tarvimo
