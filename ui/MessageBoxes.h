#pragma once
// Every box the window shows goes through here, so tests can answer them: when answers
// are scripted no box opens, each question takes the next scripted answer, and every box
// is logged with its caption and text.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace TMessageBoxes {

enum class TIcon { None, Question, Error };

struct TShownBox {
    QString caption;
    QString text;
};

// A modal Yes/No question; returns QMessageBox::Yes or QMessageBox::No (Esc and the
// box's own close give No). With `germanButtons` the buttons read "&Ja" and "&Nein"
// whatever translation is loaded; otherwise they are the toolkit's own (translated).
// Without a parent the box belongs to the program's main window, as every box does to a
// window: transient for it and centred on it (on the screen only when there is none).
QMessageBox::StandardButton Question(QWidget* parent, const QString& caption, const QString& text, TIcon icon,
                                     bool germanButtons = false);

// A modal error box with an OK button.
void Error(QWidget* parent, const QString& caption, const QString& text);

// Tests: from now on no box opens; questions take these answers in order (No once
// they run out).
void Script(const QList<QMessageBox::StandardButton>& answers);
// Tests: boxes open for real, modal and taking the focus as for a user, and each question
// is answered with the next of these by a press on its button once the box is the active
// window and the events its opening caused were handled.
void AnswerShown(const QList<QMessageBox::StandardButton>& answers);
void StopScript();
bool Scripted();
// Boxes shown (or answered by script) since the last call, oldest first.
QList<TShownBox> TakeLog();

}  // namespace TMessageBoxes
