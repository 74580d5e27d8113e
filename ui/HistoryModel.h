#pragma once
// The launches of the journal as the history lists them, newest first: one line per
// launch, its start replaced by its end once that arrives, so a line always shows how the
// launch stands. Lines come from the journal file as it grows; the model keeps the newest
// kMaxLaunches of them.

#include <QAbstractTableModel>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/LaunchEvent.h"

class THistoryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { hcTime, hcTrigger, hcRow, hcDescription, hcProgram, hcOutcome, hcDuration, hcCount };
    static constexpr std::size_t kMaxLaunches = 50'000;

    explicit THistoryModel(QObject* parent = nullptr);

    // Journal lines, oldest first; lines that are no journal event are passed over.
    void AddLines(const std::vector<std::string>& lines);

    // The launch shown in a line (its newest event).
    const tarvimo::TLaunchEvent& Launch(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Start and end of one launch share its start time, its pid and its program.
    static std::string LaunchKey(const tarvimo::TLaunchEvent& event);
    std::size_t Slot(int row) const { return launches_.size() - 1 - static_cast<std::size_t>(row); }
    void DropOldest();

    // Oldest first; a line's row counts from the newest.
    std::vector<tarvimo::TLaunchEvent> launches_;
    // Key of a launch still waiting for its end -> its index in launches_ plus dropped_.
    std::unordered_map<std::string, std::size_t> open_;
    std::size_t dropped_ = 0;
};
