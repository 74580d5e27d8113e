/*
 * Turns journal lines into a table in which a launch's start and end share one row. launches_ is
 * kept oldest first while row 0 is the newest, so rows and positions run in opposite directions.
 * open_ holds the position of each start still waiting for its end, counted from the first launch
 * ever added; subtracting dropped_, the number removed at the front, gives the place in launches_.
 * AddLines and DropOldest must keep these three in step.
 */
#include "ui/HistoryModel.h"

#include <QApplication>
#include <QStyle>

#include "journal/LaunchSummary.h"

using namespace tarvimo;

namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

THistoryModel::THistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

// Start and end lines of one launch must agree in all three parts to be joined. The process number
// alone would not do, as the system reuses it.
std::string THistoryModel::LaunchKey(const TLaunchEvent& event) {
    return std::to_string(event.startMs) + '\t' + std::to_string(event.pid) + '\t' + event.program;
}

void THistoryModel::AddLines(const std::vector<std::string>& lines) {
    std::vector<TLaunchEvent> fresh;
    for (const std::string& line : lines) {
        std::optional<TLaunchEvent> event = ParseJournalLine(line);
        if (!event) continue;  // not ours, or cut by a crash
        const bool started =
            event->kind == TLaunchEventKind::Started || event->kind == TLaunchEventKind::Opened;
        // An end whose start is not in open_ falls through and becomes a row of its own.
        if (event->kind == TLaunchEventKind::Ended) {
            const auto open = open_.find(LaunchKey(*event));
            if (open != open_.end()) {
                // Where its start stands: among the lines shown, or among those just read.
                const std::size_t at = open->second - dropped_;
                // The iterator is invalid from here on, so the position was taken out first. A
                // second end with the same key finds nothing here.
                open_.erase(open);
                if (at < launches_.size()) {
                    // The end replaces the whole entry, so everything the row shows from now on
                    // comes from the end's line.
                    launches_[at] = std::move(*event);
                    const int row = static_cast<int>(launches_.size() - 1 - at);
                    emit dataChanged(index(row, 0), index(row, hcCount - 1));
                } else {
                    fresh[at - launches_.size()] = std::move(*event);
                }
                continue;
            }
        }
        // With dropped_ 5, ten launches and fresh empty, the start gets position 15. An end in the
        // same batch finds 15 - 5 = 10, not below ten, so it goes to fresh[0]; in a later batch,
        // with eleven launches, it replaces launches_[10], which is row 0.
        if (started) open_[LaunchKey(*event)] = dropped_ + launches_.size() + fresh.size();
        fresh.push_back(std::move(*event));
    }
    // Also the case when the batch only ended launches already shown; an insert of no rows must
    // not be announced.
    if (fresh.empty()) return;
    // The newest stand on top.
    beginInsertRows({}, 0, static_cast<int>(fresh.size()) - 1);
    for (TLaunchEvent& event : fresh) launches_.push_back(std::move(event));
    endInsertRows();
    if (launches_.size() > kMaxLaunches) DropOldest();
}

// Needs more than kMaxLaunches entries, or the unsigned subtraction wraps. With a limit of 100 and
// 103 launches, excess is 3 and the bottom rows 100 to 102 go.
void THistoryModel::DropOldest() {
    const std::size_t excess = launches_.size() - kMaxLaunches;
    const int last = static_cast<int>(launches_.size()) - 1;
    beginRemoveRows({}, last - static_cast<int>(excess) + 1, last);
    launches_.erase(launches_.begin(), launches_.begin() + static_cast<std::ptrdiff_t>(excess));
    dropped_ += excess;
    endRemoveRows();
    // Forgets starts that were just removed; their position minus dropped_ would wrap when the end
    // arrives.
    for (auto it = open_.begin(); it != open_.end();)
        it = it->second < dropped_ ? open_.erase(it) : std::next(it);
}

// The row is not checked. Use the reference before the next AddLines, which may replace or remove
// the entry.
const TLaunchEvent& THistoryModel::Launch(int row) const {
    return launches_[Slot(row)];
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(launches_.size());
}

int THistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : hcCount;
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TLaunchEvent& launch = Launch(index.row());
    const bool missed = launch.kind == TLaunchEventKind::Missed;
    // Asked before IsFailure, so a missed run gets this icon in either case.
    if (role == Qt::DecorationRole && index.column() == hcOutcome && missed)
        return QApplication::style()->standardIcon(QStyle::SP_MediaSkipForward);
    if (role == Qt::DecorationRole && index.column() == hcOutcome && launch.IsFailure())
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case hcTime:
            // A miss stands at its first missed run.
            return Text(LaunchTimeText(missed ? launch.dueMs : launch.startMs));
        case hcTrigger:
            // A gap line stands for lost lines of any launch.
            if (launch.kind == TLaunchEventKind::Gap) return {};
            return Text(TriggerWords(launch.trigger));
        case hcRow:
            return launch.row > 0 ? QVariant(launch.row) : QVariant();
        case hcDescription:
            return Text(launch.description);
        case hcProgram:
            // The cell shows the program alone; the tool tip adds the parameters.
            return launch.parameters.empty() || role == Qt::DisplayRole
                       ? Text(launch.program)
                       : Text(launch.program + ' ' + launch.parameters);
        case hcOutcome:
            return Text(OutcomeWords(launch));
        case hcDuration:
            // How long the opener took says nothing about the document.
            if (launch.kind != TLaunchEventKind::Ended || launch.viaOpener || launch.durationMs < 0)
                return {};
            return Text(DurationText(launch.durationMs));
        default:
            return {};
    }
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In column order, since the section number is the index.
    static const char* const kCaptions[hcCount] = {"Zeit",     "Ausl\u00f6ser", "Zeile", "Beschreibung",
                                                   "Programm", "Ergebnis",      "Dauer"};
    return section >= 0 && section < hcCount ? QString::fromUtf8(kCaptions[section]) : QVariant();
}
