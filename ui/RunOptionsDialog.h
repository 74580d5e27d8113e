#pragma once
// The run options dialog ("Ausführungsoptionen"): a check box for each of a row's run
// options (core/RunOptions.h), with the numbers and units of those that take them. Like
// the cycle dialog it keeps nothing between uses: every opening fills the controls from
// the cell's text, and only OK gives a text back. Items of the cell the program cannot
// read are shown, not edited, and kept. Texts in and out are Windows-1252 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunOptions.h"
#include "ui/OkCancl1.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class TRunOptionsDialog : public TOKBottomDlg {
    Q_OBJECT
public:
    explicit TRunOptionsDialog(QWidget* parent = nullptr);

    // Controls from options and back; the unknown items ride along unseen but for their line.
    void SetOptions(const tarvimo::TRunOptions& options);
    tarvimo::TRunOptions Options() const;

    // Prefills from `cell`, shows the dialog modally and returns the cell's text after
    // OK: the cell as it was when the controls mean what it means (so a cell written in
    // other case or spacing stays as written), else the composed text. Nothing after
    // Abbrechen, Escape or the close box.
    std::optional<std::string> EditOptions(std::string_view cell);

    QCheckBox* CatchUpBox;
    QCheckBox* CatchUpWithinBox;
    QSpinBox* CatchUpWithinEdit;
    QComboBox* CatchUpWithinUnit;
    QCheckBox* SingleBox;
    QCheckBox* LimitBox;
    QSpinBox* LimitEdit;
    QComboBox* LimitUnit;
    QCheckBox* RetryBox;
    QSpinBox* RetryCountEdit;
    QLabel* RetryTimesLabel;
    QLabel* RetryIntervalLabel;
    QSpinBox* RetryIntervalEdit;
    QComboBox* RetryIntervalUnit;
    // The items kept as they are; hidden when there are none.
    QLabel* UnknownLabel;

private:
    struct TUnit {
        const char* name;
        std::int64_t ms;
    };
    // A duration's number and unit: the largest unit of `units` it is a whole number of
    // (seconds added to the list for a duration that is none).
    static void ShowDuration(QSpinBox* number, QComboBox* unit, const std::vector<TUnit>& units,
                             std::int64_t ms);
    static std::int64_t Duration(const QSpinBox* number, const QComboBox* unit);
    void FollowBoxes();

    std::vector<std::string> unknown_;
};
