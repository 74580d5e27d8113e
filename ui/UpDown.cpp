/*
 * Steps the whole number in a line edit, from two arrow buttons or from the edit's Up and Down
 * keys. Both routes end in Step, which starts from the edit's text or, failing that, from
 * position_, and writes the clamped result to both. SetRange and SetPosition change position_
 * alone, so the edit keeps its text until the next step.
 */
#include "ui/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    auto makeArrow = [this](Qt::ArrowType arrow, const char* name, int delta) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setArrowType(arrow);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        return button;
    };
    up_ = makeArrow(Qt::UpArrow, "UpArrow", 1);
    down_ = makeArrow(Qt::DownArrow, "DownArrow", -1);
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    if (associate_ != nullptr) associate_->removeEventFilter(this);
    associate_ = edit;
    if (associate_ != nullptr) associate_->installEventFilter(this);
}

void TUpDown::SetRange(int min, int max) {
    min_ = min;
    // A max below min collapses to min, because std::clamp needs ordered bounds: SetRange(5, 3)
    // leaves the range 5 to 5.
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
}

void TUpDown::Step(int delta) {
    int from = position_;
    if (associate_ != nullptr) {
        bool ok = false;
        // Base 10 only: "010" is ten, as the arrows themselves would write it.
        int typed = associate_->text().trimmed().toInt(&ok, 10);
        if (ok) from = typed;
    }
    // A typed number far outside the range lands on the nearer end.
    long long next = static_cast<long long>(from) + delta;
    // The sum needs 64 bits because a typed 2147483647 plus 1 would overflow int. In the default
    // range 0 to 100, "250" and Up give 251, written back as 100.
    position_ = static_cast<int>(std::clamp<long long>(next, min_, max_));
    if (associate_ != nullptr) associate_->setText(QString::number(position_));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keypad arrows carry KeypadModifier; with Shift, Ctrl or Alt held the key goes on to the
        // edit.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                Step(1);
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                Step(-1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event) {
    int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 23 gives 11 and 12.
    down_->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(event);
}
