#pragma once
// The history's two filters: one row's launches only, failures (and missed runs) only. Which launches are
// a row's is the journal's rule (journal/RowLaunches.h), the one the tool tips and
// `tarvimo-cli log --row` follow, so its launches stay its own when rows are sorted or moved.

#include <QSortFilterProxyModel>
#include <optional>

#include "journal/RowLaunches.h"

class THistoryModel;

using THistoryRow = tarvimo::TRowLaunches;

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
