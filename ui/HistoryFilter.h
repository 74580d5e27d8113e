#pragma once
// The history's two filters: one row's launches only, failures only. A row is known by
// its program and description, as the tool tips know it, so its launches stay its own
// when rows are sorted or moved.

#include <QSortFilterProxyModel>
#include <optional>
#include <string>

class THistoryModel;

struct THistoryRow {
    std::string program;  // UTF-8, as the journal holds them
    std::string description;
};

class THistoryFilter final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit THistoryFilter(THistoryModel* source, QObject* parent = nullptr);

    // nullopt: every row's launches.
    void SetRow(std::optional<THistoryRow> row);
    void SetFailuresOnly(bool failuresOnly);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    THistoryModel* source_;
    std::optional<THistoryRow> row_;
    bool failuresOnly_ = false;
};
