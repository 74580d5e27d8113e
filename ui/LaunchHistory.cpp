#include "ui/LaunchHistory.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/Cycle.h"
#include "core/RowPlan.h"
#include "core/RunOptions.h"
#include "core/ScheduleRow.h"
#include "core/ScheduleTable.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"
#include "journal/LaunchSummary.h"
#include "journal/RowLaunches.h"

using namespace tarvimo;

namespace {

// The minute a failure belongs to: the one its run was due in, or, for a run at once,
// the one on the clock now. Ticks come once a second but not on the same millisecond,
// so a row failing every minute has its failures 59.999 s apart now and then; counted
// in minutes, each of them brings its notice.
std::int64_t NoticeMinute(const TLaunchEvent& event, std::int64_t nowMs) {
    const std::int64_t at = event.dueMs != 0 ? event.dueMs : nowMs;
    constexpr std::int64_t kMinuteMs = 60'000;
    return at / kMinuteMs - (at % kMinuteMs < 0 ? 1 : 0);
}

}  // namespace

TLaunchHistory::TLaunchHistory(std::shared_ptr<TLaunchJournal> journal, const TClock& clock, QObject* parent)
    : QObject(parent), journal_(std::move(journal)), clock_(clock) {
    if (!journal_) return;
    // Called on the journal's thread; the queued call is dropped when this object is gone.
    journal_->SetEventListener([this](const TLaunchEvent& event) {
        TLaunchEvent kept = event;
        kept.stdoutTail.clear();  // a tool tip shows no output; memory stays small
        kept.stderrTail.clear();
        QMetaObject::invokeMethod(
            this, [this, kept] { Apply(kept, true); }, Qt::QueuedConnection);
    });
    journal_->SetFailureListener([this](const std::string& reason) {
        const QString text = QString::fromStdString(reason);
        QMetaObject::invokeMethod(
            this, [this, text] { emit journalFailed(text); }, Qt::QueuedConnection);
    });
}

TLaunchHistory::~TLaunchHistory() {
    // Once these return, no listener call is running any more.
    if (!journal_) return;
    journal_->SetEventListener(nullptr);
    journal_->SetFailureListener(nullptr);
}

void TLaunchHistory::LoadEarlier() {
    if (!journal_) return;
    // A few megabytes at most, read once the window runs: its first frame does not wait
    // for them. Events the journal reported meanwhile are newer and stay.
    QTimer::singleShot(0, this, [this] {
        for (const std::string& line : ReadJournalLines(journal_->Path())) {
            if (auto event = ParseJournalLine(line)) {
                event->stdoutTail.clear();
                event->stderrTail.clear();
                Apply(*event, false);
            }
        }
    });
}

std::string TLaunchHistory::Key(std::string_view programUtf8, std::string_view descriptionUtf8) {
    std::string key(programUtf8);
    key += '\t';
    key += descriptionUtf8;
    return key;
}

void TLaunchHistory::Apply(const TLaunchEvent& event, bool live) {
    // A run skipped as started already is no launch: the row's last one stays the start.
    if (event.kind == TLaunchEventKind::Skipped) return;
    const std::string key = Key(event.program, event.description);
    const bool missed = event.kind == TLaunchEventKind::Missed;
    std::vector<TLaunchEvent>& kept = (missed ? lastMissed_ : last_)[key];
    const bool atOnce = event.trigger == TLaunchTrigger::Button;
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const TLaunchEvent& other) {
        return other.row == event.row && (other.trigger == TLaunchTrigger::Button) == atOnce &&
               other.parameters == event.parameters;
    });
    if (same == kept.end()) {
        kept.push_back(event);
    } else if (missed ? same->timeMs <= event.timeMs : same->startMs <= event.startMs) {
        *same = event;
    } else {
        return;  // events read from the file may arrive after newer ones from the journal itself
    }
    if (live && event.IsFailure()) Notify(event, key);
}

void TLaunchHistory::Notify(const TLaunchEvent& event, const std::string& key) {
    const std::int64_t minute = NoticeMinute(event, clock_.CurrentMilliseconds());
    auto it = lastNotice_.find(key);
    if (it != lastNotice_.end() && it->second == minute) return;
    lastNotice_[key] = minute;
    const std::string name = event.description.empty() ? event.program : event.description;
    emit launchFailed(
        QString::fromStdString(name),
        QString::fromStdString(event.program + " " + FailureText(event).value_or(std::string())));
}

const TLaunchEvent* TLaunchHistory::LastFor(const TScheduleTable& table, const TColumnMap& columns,
                                            int row) const {
    return NewestIn(last_, table, columns, row);
}

const TLaunchEvent* TLaunchHistory::LastMissedFor(const TScheduleTable& table, const TColumnMap& columns,
                                                  int row) const {
    return NewestIn(lastMissed_, table, columns, row);
}

const TLaunchEvent* TLaunchHistory::NewestIn(const TKept& kept, const TScheduleTable& table,
                                             const TColumnMap& columns, int row) {
    if (kept.empty()) return nullptr;
    const auto it = kept.find(Key(Cp1252ToUtf8(table.GetCell(columns.program, row)),
                                  Cp1252ToUtf8(table.GetCell(columns.description, row))));
    if (it == kept.end()) return nullptr;
    // Only a row with launches looks at the others for equal ones.
    const auto launches = RowLaunchesOf(table, columns, row);
    if (!launches) return nullptr;
    const TLaunchEvent* newest = nullptr;
    for (const TLaunchEvent& event : it->second) {
        // A launch by its start, a miss by when it was noted.
        if (launches->Holds(event) && (!newest || event.startMs > newest->startMs ||
                                       (event.startMs == newest->startMs && event.timeMs > newest->timeMs)))
            newest = &event;
    }
    return newest;
}

QString TLaunchHistory::ToolTip(const TScheduleTable& table, int row) const {
    if (row < 1 || row >= table.RowCount()) return {};
    const TColumnMap columns = ResolveColumns(table);
    std::string text;
    {
        const auto cells = table.ReadCells();
        const TScheduleRow value = ReadScheduleRow(cells, columns, row);
        // A row switched off says so in its marker already; what counts is why an active row
        // never starts.
        const TRowPlan plan = PlanRow(value);
        if (plan != rpSwitchedOff && plan != rpNoProgram) {
            if (const auto never = NeverRunsText(plan)) text = *never;
        }
        if (plan == rpRuns && CycleUnitNotRecognised(value.cycleText))
            text = "Zyklus: " + Cp1252ToUtf8(kUnitNotRecognisedText);
        // As check names them: an option the program cannot read does nothing.
        if (plan != rpSwitchedOff) {
            for (const std::string& item : ReadRowRunOptions(cells, columns, row).unknown) {
                if (!text.empty()) text += '\n';
                text += UnknownRunOptionMessage(item, row);
            }
        }
    }
    if (const TLaunchEvent* last = LastFor(table, columns, row)) {
        if (!text.empty()) text += '\n';
        text += LastLaunchText(*last, clock_.CurrentMilliseconds());
    }
    if (const TLaunchEvent* missed = LastMissedFor(table, columns, row)) {
        if (!text.empty()) text += '\n';
        text += LastMissedText(*missed);
    }
    return QString::fromStdString(text);
}
