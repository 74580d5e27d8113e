/*
 * Decides for each launch of the model whether the table shows it; a launch must pass both
 * filters. The setters store their condition and invalidate the filter, which has the rows judged
 * again.
 */
#include "ui/HistoryFilter.h"

#include "ui/HistoryModel.h"

THistoryFilter::THistoryFilter(THistoryModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
    setSourceModel(source);
}

void THistoryFilter::SetRow(std::optional<THistoryRow> row) {
    row_ = std::move(row);
    invalidateFilter();
}

void THistoryFilter::SetFailuresOnly(bool failuresOnly) {
    failuresOnly_ = failuresOnly;
    invalidateFilter();
}

bool THistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const tarvimo::TLaunchEvent& launch = source_->Launch(sourceRow);
    // Runs that never happened count with the failures.
    if (failuresOnly_ && !launch.IsFailure() && launch.kind != tarvimo::TLaunchEventKind::Missed)
        return false;
    // Without a row set, this condition passes.
    return !row_ || row_->Holds(launch);
}
