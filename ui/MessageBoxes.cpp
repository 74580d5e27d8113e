#include "ui/MessageBoxes.h"

#include <QPushButton>

namespace {

struct TScript {
    bool active = false;
    QList<QMessageBox::StandardButton> answers;
    QList<TMessageBoxes::TShownBox> log;
};

TScript& State() {
    static TScript state;
    return state;
}

}  // namespace

namespace TMessageBoxes {

QMessageBox::StandardButton Question(QWidget* parent, const QString& caption, const QString& text, TIcon icon,
                                     bool germanButtons) {
    TScript& state = State();
    state.log.append({caption, text});
    if (state.active) return state.answers.isEmpty() ? QMessageBox::No : state.answers.takeFirst();

    QMessageBox box(icon == TIcon::Question ? QMessageBox::Question : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    if (germanButtons) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    }
    const int answer = box.exec();
    return answer == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

void Error(QWidget* parent, const QString& caption, const QString& text) {
    TScript& state = State();
    state.log.append({caption, text});
    if (state.active) return;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void Script(const QList<QMessageBox::StandardButton>& answers) {
    State().active = true;
    State().answers = answers;
}

void StopScript() {
    State().active = false;
    State().answers.clear();
}

bool Scripted() {
    return State().active;
}

QList<TShownBox> TakeLog() {
    QList<TShownBox> log;
    log.swap(State().log);
    return log;
}

}  // namespace TMessageBoxes
