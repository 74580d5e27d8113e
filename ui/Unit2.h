#pragma once
// The cycle dialog: count, unit and weekdays of a row's cycle. It holds no data of its
// own between uses; every opening fills the controls from the cell's text, and only OK
// gives a text back. Texts in and out are Windows-1252 bytes, as the cells hold them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Cycle.h"
#include "ui/OkCancl1.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class TUpDown;

class TOKHelpBottomDlg : public TOKBottomDlg {
    Q_OBJECT
public:
    explicit TOKHelpBottomDlg(QWidget* parent = nullptr);

    // Controls from parts and back. The count text is taken untrimmed.
    void SetParts(const tarvimo::TCycleParts& parts);
    tarvimo::TCycleParts Parts() const;

    // The controls from a cell's text (DecomposeCycleText); the up-down position is
    // left alone, the arrows step from the number in the count edit.
    void Prefill(std::string_view cycleText);
    // The cell text the controls stand for (ComposeCycleText).
    std::string ComposedText() const;

    // Prefills from `cycleText`, shows the dialog modally and returns the composed text
    // after OK, nothing after Cancel, Escape or the close box. The caller writes the
    // result into the cell; it may equal the input.
    std::optional<std::string> EditCycle(std::string_view cycleText);

    QGroupBox* GroupBox2;
    QLineEdit* Edit1;
    TUpDown* UpDown1;
    QComboBox* ComboBox1;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;

    // CheckBox1 (Monday) to CheckBox7 (Sunday).
    std::array<QCheckBox*, 7> DayBoxes() const;
};
