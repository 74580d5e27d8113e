#pragma once
// The status bar's panels as the tick fills them: panel 0 the clock of the last full tick,
// panel 1 its messages. Besides them: the journal's trouble in panel 1 where no tick
// message stands, and, while the grid shows fewer columns than the file holds, a note
// saying so. Notes about the file are the bar's own messages, not these panels.
//
// Nobody sees the clock of a window in the tray or minimised: redrawn every second, it
// would wake the window system for nothing. It catches up the moment the window shows.

#include <QString>
#include <functional>
#include <string_view>

#include "core/SchedulerTick.h"

class QLabel;
class QStatusBar;
class QWidget;

class TStatusPanels final : public tarvimo::TStatusSink {
public:
    // Of `window`, whose visibility the clock follows; every launch outcome of the tick
    // goes to `outcomes`. Texts before CreatePanels are dropped.
    TStatusPanels(QWidget& window, std::function<void(const tarvimo::TTickOutcome&)> outcomes);

    // The two panels in `bar`.
    void CreatePanels(QStatusBar& bar);

    // TStatusSink: Windows-1252 texts.
    void SetStatusText(int panel, std::string_view text) override;
    void TickOutcome(const tarvimo::TTickOutcome& outcome) override;

    // Panel 0 holds the clock of the last full tick also while the window does not show it.
    QString Text(int panel) const;
    // Panel 0 shows the clock text while the window can be seen.
    void ShowClock();

    // The journal cannot be written: said once in panel 1 where no tick message stands.
    void SetJournalReport(const QString& report);
    // After each tick: the report stands until a tick message takes its place.
    void ShowJournalReport();

    // `shown` of `total` columns in the grid: a note while not all.
    void ShowColumnLimit(int shown, int total);

private:
    QWidget& window_;
    std::function<void(const tarvimo::TTickOutcome&)> outcomes_;
    QStatusBar* bar_ = nullptr;
    QLabel* labels_[2] = {nullptr, nullptr};
    QString clockText_;
    QString journalReport_;
    bool journalReportShown_ = false;
    QLabel* columnLimit_ = nullptr;  // only while columns are not shown
};
