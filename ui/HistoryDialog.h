#pragma once
// The history window "Verlauf – Tarvimo": every launch of the schedule's journal, newest
// first, with the kept ends of the selected launch's standard output and error. Not modal:
// it stays open beside the main window and follows the journal as the window and
// tarvimo-cli run write it (a watch on the file and its folder, and a size check every
// second while it shows), reading only what was appended.

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "ui/HistoryFilter.h"

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QTimer;
class THistoryModel;

namespace tarvimo {
class TJournalFollower;
}

class THistoryDialog final : public QDialog {
    Q_OBJECT
public:
    THistoryDialog(const std::string& journalPath, QWidget* parent = nullptr);
    ~THistoryDialog() override;

    // Shows the window, raised: `row` is the row the box "this row only" offers (nullopt:
    // none), `rowName` how the box names it, `rowOnly` whether the box starts ticked.
    void ShowFor(std::optional<THistoryRow> row, const QString& rowName, bool rowOnly);

    // Takes in what the journal gained since the last look.
    void Follow();

    QTableView* Table() const { return table_; }
    THistoryModel* Model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyRowFilter();
    void ShowOutput();
    void Watch();

    std::unique_ptr<tarvimo::TJournalFollower> follower_;
    THistoryModel* model_ = nullptr;
    THistoryFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QCheckBox* rowOnly_ = nullptr;
    QCheckBox* failuresOnly_ = nullptr;
    QPlainTextEdit* stdout_ = nullptr;
    QPlainTextEdit* stderr_ = nullptr;
    QLabel* problem_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* sizeCheck_ = nullptr;
    std::optional<THistoryRow> row_;
    bool sized_ = false;
};
