/*
 * Passes launches on to the wrapped launcher, but parks a document's launch in waiting_ while it
 * is not yet known whether the desktop has an application for it. The answer's callback, or the
 * destructor if that comes first, takes the entry out and hands it to Launch. By then the caller
 * has long had its true, so a failure is told by signal. The free functions ask for answers ahead,
 * which keeps parking rare.
 */
#include "ui/WindowLauncher.h"

#include <string>
#include <unordered_set>

#include "core/DesktopLauncher.h"
#include "core/ScheduleTable.h"
#include "ui/DocumentApplications.h"
#include "ui/ScheduleModel.h"

TWindowLauncher::TWindowLauncher(tarvimo::TLauncher& launcher, TDocumentApplications& applications,
                                 QObject* parent)
    : QObject(parent), launcher_(launcher), applications_(applications) {}

TWindowLauncher::~TWindowLauncher() {
    // Whoever listened may be half gone already.
    blockSignals(true);
    // The list is emptied before any answer is fetched: a callback arriving meanwhile finds no
    // entry with its id, so no launch is made twice.
    std::vector<TWaiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (const TWaiting& launch : waiting) {
        // Answered now, so the launcher below finds the answer it asks for.
        (void)applications_.AnswerNow(launch.document);
        Launch(launch);
    }
}

bool TWindowLauncher::LaunchRow(const tarvimo::TLaunchContext& context, std::string_view program,
                                std::string_view parameters) {
    const std::optional<std::string> document = tarvimo::DocumentOf(program);
    if (!document || applications_.Known(*document)) return launcher_.LaunchRow(context, program, parameters);
    // Holds its own copies of the texts, since the caller's views need not last until the answer
    // comes.
    TWaiting launch{++nextId_,
                    context.row,
                    context.dueMs,
                    std::string(context.description),
                    std::string(program),
                    std::string(parameters),
                    context.trigger,
                    context.timeLimitMs,
                    *document};
    waiting_.push_back(launch);
    // Looked up by id, as other entries may come and go before the answer. Its value is ignored:
    // launcher_ is called either way and asks for itself.
    applications_.WhenAnswered(*document, this, [this, id = launch.id](bool) {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->id != id) continue;
            // Taken out before Launch, which may run code that changes waiting_ and would leave
            // the iterator dangling.
            const TWaiting answered = std::move(*it);
            waiting_.erase(it);
            Launch(answered);
            return;
        }
    });
    return true;
}

void TWindowLauncher::Launch(const TWaiting& launch) {
    bool started = false;
    try {
        started = launcher_.LaunchRow(
            {launch.row, launch.dueMs, launch.description, launch.trigger, launch.timeLimitMs},
            launch.program, launch.parameters);
    } catch (...) {
        started = false;  // as in the tick: no error leaves a launch
    }
    if (!started)
        emit waitedLaunchFailed(launch.row, launch.trigger == tarvimo::TLaunchTrigger::Button,
                                TScheduleModel::BytesToText(launch.program));
}

void AskForDocuments(TDocumentApplications& applications, const tarvimo::TScheduleTable& table, int first,
                     int last) {
    const int program = tarvimo::ResolveColumns(table).program;
    // The default -1, or a last row past the end, becomes the table's last row; with only row 0
    // the loop below does not run.
    if (last < 0 || last >= table.RowCount()) last = table.RowCount() - 1;
    // A program text is looked up once however many rows name it: finding out whether it
    // is a document searches the disk, and large schedules repeat a few programs.
    std::unordered_set<std::string> seen;
    for (int row = std::max(first, 1); row <= last; ++row) {
        std::string text = table.GetCell(program, row);
        if (!seen.insert(text).second) continue;
        if (const std::optional<std::string> document = tarvimo::DocumentOf(text))
            applications.Ask(*document);
    }
}

void AskAheadForDocuments(TDocumentApplications& applications, TScheduleModel& model, QObject* context) {
    const auto all = [&applications, &model] { AskForDocuments(applications, model.Table()); };
    all();
    // The lambdas hold plain references, so `applications` and `model` must outlive these
    // connections, which end with `context`.
    QObject::connect(&applications, &TDocumentApplications::desktopChanged, context, all);
    QObject::connect(&model, &QAbstractItemModel::modelReset, context, all);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, context,
                     [&applications, &model](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         const int program = tarvimo::ResolveColumns(model.Table()).program;
                         // A change may span several columns: with the program in column 2, one
                         // over columns 1 to 3 asks again, one over 3 to 5 does not.
                         if (program < model.GridCol(topLeft) || program > model.GridCol(bottomRight)) return;
                         AskForDocuments(applications, model.Table(), model.GridRow(topLeft),
                                         model.GridRow(bottomRight));
                     });
}
