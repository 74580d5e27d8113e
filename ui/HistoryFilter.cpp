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
    if (failuresOnly_ && !launch.IsFailure()) return false;
    return !row_ || row_->Holds(launch);
}
