#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace {

struct TScript {
    bool active = false;
    bool shown = false;  // the boxes open, answered by a press
    QList<QMessageBox::StandardButton> answers;
    QList<TMessageBoxes::TShownBox> log;
};

TScript& State() {
    static TScript state;
    return state;
}

// Presses the button once the box has been the active window for a few rounds of its
// event loop, so whatever its taking the focus set off (editors closing, deferred
// deletes) has happened, as when a user reads the box before answering.
void PressOnceActive(QMessageBox& box, QMessageBox::StandardButton answer) {
    auto* timer = new QTimer(&box);
    auto rounds = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, &box, [&box, timer, rounds, answer] {
        if (!box.isActiveWindow() || ++*rounds < 3) return;
        timer->stop();
        box.button(answer)->click();
    });
    timer->start(10);
}

// A box belongs to a window: the caller's, else the program's main window. Given one,
// it is a dialog of that window, transient for it and centred on it, without the
// minimise and maximise buttons of a window of its own.
QWidget* Owner(QWidget* parent) {
    if (parent != nullptr) return parent->window();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) != nullptr) return widget;
    return nullptr;
}

}  // namespace

namespace TMessageBoxes {

QMessageBox::StandardButton Question(QWidget* parent, const QString& caption, const QString& text, TIcon icon,
                                     bool germanButtons) {
    TScript& state = State();
    state.log.append({caption, text});
    if (state.active && !state.shown)
        return state.answers.isEmpty() ? QMessageBox::No : state.answers.takeFirst();

    QMessageBox box(icon == TIcon::Question ? QMessageBox::Question : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Yes | QMessageBox::No, Owner(parent));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    if (germanButtons) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    }
    if (state.active)
        PressOnceActive(box, state.answers.isEmpty() ? QMessageBox::No : state.answers.takeFirst());
    const int answer = box.exec();
    return answer == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

void Error(QWidget* parent, const QString& caption, const QString& text) {
    TScript& state = State();
    state.log.append({caption, text});
    if (state.active) return;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, Owner(parent));
    box.exec();
}

void Script(const QList<QMessageBox::StandardButton>& answers) {
    State().active = true;
    State().shown = false;
    State().answers = answers;
}

void AnswerShown(const QList<QMessageBox::StandardButton>& answers) {
    Script(answers);
    State().shown = true;
}

void StopScript() {
    State().active = false;
    State().shown = false;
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
