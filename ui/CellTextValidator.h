#pragma once
// The validator of every line edit whose text becomes a cell (the grid's editor, the
// cycle dialog's fields).

#include <QValidator>

// Turns each tab, CR and LF into a blank as it is typed, pasted or dropped, so the
// editor shows what the cell will hold.
class TCellTextValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
