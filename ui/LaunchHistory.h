#pragma once
// What the window knows of past launches: the newest journal event of every row, kept in
// memory as the journal reports them (and, once at start, read from the journal file),
// so a tool tip never reads the file. Which launches are a row's is the journal's rule
// (journal/RowLaunches.h), so they stay with it when rows are sorted or moved.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/LaunchEvent.h"

namespace tarvimo {
class TClock;
class TLaunchJournal;
class TScheduleTable;
struct TColumnMap;
}  // namespace tarvimo

class TLaunchHistory final : public QObject {
    Q_OBJECT
public:
    // Listens to `journal` until destroyed; its events reach this object on its thread.
    TLaunchHistory(std::shared_ptr<tarvimo::TLaunchJournal> journal, const tarvimo::TClock& clock,
                   QObject* parent = nullptr);
    ~TLaunchHistory() override;

    // Reads the newest events of the journal file as soon as the event loop runs, so rows
    // show launches made before this window started (by tarvimo-cli run, too).
    void LoadEarlier();

    // The newest event of the launches that belong to data row `row` of the table, or null.
    const tarvimo::TLaunchEvent* LastFor(const tarvimo::TScheduleTable& table,
                                         const tarvimo::TColumnMap& columns, int row) const;
    // The newest miss line of the row (by the same rule), or null.
    const tarvimo::TLaunchEvent* LastMissedFor(const tarvimo::TScheduleTable& table,
                                               const tarvimo::TColumnMap& columns, int row) const;

    // The tool tip of a row's marker, program and options cells: why it never runs, the
    // run options it cannot read, how its last launch went, and its last missed run;
    // empty when there is nothing to say.
    QString ToolTip(const tarvimo::TScheduleTable& table, int row) const;

    // Takes an event as the journal reports it (the journal's listener calls this on the
    // window's thread; tests call it directly).
    void Apply(const tarvimo::TLaunchEvent& event, bool live);

signals:
    // A failed start or an unsuccessful end, at most once per row and minute (the minute
    // the run was due, or the clock's for a run at once): the row's name (its
    // description, else its program) and what happened.
    void launchFailed(const QString& name, const QString& detail);
    // The journal cannot be written: once, with the reason (and again after it recovered).
    void journalFailed(const QString& reason);

private:
    using TKept = std::unordered_map<std::string, std::vector<tarvimo::TLaunchEvent>>;
    static std::string Key(std::string_view programUtf8, std::string_view descriptionUtf8);
    static const tarvimo::TLaunchEvent* NewestIn(const TKept& kept, const tarvimo::TScheduleTable& table,
                                                 const tarvimo::TColumnMap& columns, int row);
    void Notify(const tarvimo::TLaunchEvent& event, const std::string& key);

    std::shared_ptr<tarvimo::TLaunchJournal> journal_;
    const tarvimo::TClock& clock_;
    // By program and description: the newest event of each number, parameters and trigger
    // the launches were made with, which the rule tells rows apart by.
    // Misses apart: a miss is no launch, and the tool tip names both.
    TKept last_;
    TKept lastMissed_;
    std::unordered_map<std::string, std::int64_t> lastNotice_;  // the minute of each row's last notice
};
