#include "ui/StatusPanels.h"

#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include "ui/ScheduleModel.h"

TStatusPanels::TStatusPanels(QWidget& window, std::function<void(const tarvimo::TTickOutcome&)> outcomes)
    : window_(window), outcomes_(std::move(outcomes)) {}

void TStatusPanels::CreatePanels(QStatusBar& bar) {
    bar_ = &bar;
    labels_[0] = new QLabel(&bar);
    labels_[0]->setObjectName(QStringLiteral("StatusPanel0"));
    labels_[0]->setFixedWidth(120);
    labels_[0]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labels_[1] = new QLabel(&bar);
    labels_[1]->setObjectName(QStringLiteral("StatusPanel1"));
    labels_[1]->setAlignment(Qt::AlignCenter);
    bar.addWidget(labels_[0]);
    bar.addWidget(labels_[1], 1);
}

void TStatusPanels::SetStatusText(int panel, std::string_view text) {
    if (panel < 0 || panel > 1 || !labels_[panel]) return;
    if (panel == 0) {
        clockText_ = TScheduleModel::BytesToText(text);
        ShowClock();
        return;
    }
    labels_[panel]->setText(TScheduleModel::BytesToText(text));
}

void TStatusPanels::TickOutcome(const tarvimo::TTickOutcome& outcome) {
    if (outcomes_) outcomes_(outcome);
}

QString TStatusPanels::Text(int panel) const {
    if (panel == 0) return clockText_;
    return panel == 1 && labels_[panel] ? labels_[panel]->text() : QString();
}

// Its size fixed in both directions once laid out, a new text asks the status bar for no
// new layout, after which the bar would redraw all of its width rather than the clock.
void TStatusPanels::ShowClock() {
    if (!labels_[0] || !window_.isVisible() || window_.isMinimized()) return;
    QLabel* clock = labels_[0];
    if (clock->height() > 0 && clock->minimumHeight() != clock->maximumHeight())
        clock->setFixedHeight(clock->height());
    clock->setText(clockText_);
}

void TStatusPanels::SetJournalReport(const QString& report) {
    journalReport_ = report;
    journalReportShown_ = false;
    ShowJournalReport();
}

void TStatusPanels::ShowJournalReport() {
    if (journalReport_.isEmpty() || !labels_[1]) return;
    const QString standing = Text(1);
    if (standing.isEmpty()) {
        // The tick empties the panel every second; the report stands until a tick
        // message takes its place.
        labels_[1]->setText(journalReport_);
        journalReportShown_ = true;
    } else if (journalReportShown_ && standing != journalReport_) {
        journalReport_.clear();
    }
}

// A file with more columns than the grid shows (no schedule, but a file someone may
// still want back) says so; the save writes every column all the same.
void TStatusPanels::ShowColumnLimit(int shown, int total) {
    const bool limited = shown < total;
    if (limited && !columnLimit_ && bar_) {
        columnLimit_ = new QLabel(bar_);
        columnLimit_->setObjectName(QStringLiteral("StatusColumnLimit"));
        bar_->addPermanentWidget(columnLimit_);
    }
    if (!columnLimit_) return;
    columnLimit_->setVisible(limited);
    columnLimit_->setText(
        QStringLiteral("Angezeigt: %1 von %2 Spalten, gespeichert werden alle").arg(shown).arg(total));
}
