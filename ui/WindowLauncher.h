#pragma once
// The window's launcher: the desktop launcher, with the answer a document's launch needs
// (whether the desktop has an application for it) asked beforehand and never waited for.
// The tick's launch returns at once, so no event loop runs inside a launch and no tick
// inside another.
//
// A document whose answer is not there yet when its row is due (the answers for the
// table's documents are asked at its load and after every edit, so that is rare: a file
// written just now, the desktop's MIME data changed a moment ago) is launched as soon as
// the answer comes, within the bound of the desktop's questions: the launch counts as
// made, its next run moves on once as for any launch, and the launch itself, or its
// failure ("Kein Programm für dieses Dokument"), goes into the journal when it happens.
// The document is not handed to the opener unasked: where the desktop has no application
// the opener would guess one (a browser), which the answer is there to prevent.

#include <QObject>
#include <string>
#include <vector>

#include "core/Launcher.h"

class TDocumentApplications;
class TScheduleModel;
namespace tarvimo {
class TScheduleTable;
}

class TWindowLauncher final : public QObject, public tarvimo::TLauncher {
    Q_OBJECT
public:
    // `launcher` starts what this one hands over, asking `applications` about documents.
    TWindowLauncher(tarvimo::TLauncher& launcher, TDocumentApplications& applications,
                    QObject* parent = nullptr);
    // Launches still waiting for their answer are made now, asked of the desktop directly:
    // the program ends, and a due row must not be dropped.
    ~TWindowLauncher() override;

    bool LaunchProgram(std::string_view program, std::string_view parameters) override {
        return LaunchRow({}, program, parameters);
    }
    // True also for a document launch that waits for its answer.
    bool LaunchRow(const tarvimo::TLaunchContext& context, std::string_view program,
                   std::string_view parameters) override;
    void SkipRow(const tarvimo::TLaunchContext& context, std::string_view program,
                 std::string_view parameters, const std::string& reason) override {
        launcher_.SkipRow(context, program, parameters, reason);
    }

    // Documents launches wait for now.
    int Waiting() const { return static_cast<int>(waiting_.size()); }

signals:
    // A launch that waited for its answer did not start; for the tick's report of it
    // (the row as it was when the launch was made), or the run-at-once command's box.
    void waitedLaunchFailed(int row, bool runAtOnce, const QString& program);

private:
    struct TWaiting {
        int id = 0;
        int row = 0;
        std::int64_t dueMs = 0;
        std::string description, program, parameters;  // Windows-1252
        std::optional<tarvimo::TLaunchTrigger> trigger;
        std::int64_t timeLimitMs = 0;
        std::string document;  // UTF-8
    };
    void Launch(const TWaiting& waiting);

    tarvimo::TLauncher& launcher_;
    TDocumentApplications& applications_;
    std::vector<TWaiting> waiting_;
    int nextId_ = 0;
};

// Asks ahead for the answers of the documents in the program column of `table`, rows
// first to last (the data rows: 1 to RowCount() - 1 by default).
void AskForDocuments(TDocumentApplications& applications, const tarvimo::TScheduleTable& table, int first = 1,
                     int last = -1);

// Asks ahead for the table's documents as soon as their programs are known: now, when a
// program cell of `model` changes or the model starts afresh (a read), and when the
// desktop's MIME data changed (which dropped every answer). For as long as `context` lives.
void AskAheadForDocuments(TDocumentApplications& applications, TScheduleModel& model, QObject* context);
