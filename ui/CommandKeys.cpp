/*
 * Maps commands to their keyboard shortcuts and spells those shortcuts in German for hints.
 * HintWithKeys takes the list from CommandKeys and passes each entry through KeyText, so a hint
 * names the same keys the table holds.
 */
#include "ui/CommandKeys.h"

#include <QStringList>

QList<QKeySequence> CommandKeys(TCommand command) {
    switch (command) {
        case TCommand::Quit:
            return {QKeySequence(Qt::CTRL | Qt::Key_Q)};
        case TCommand::Save:
            return {QKeySequence(Qt::CTRL | Qt::Key_S)};
        case TCommand::RemoveRow:
            return {QKeySequence(Qt::CTRL | Qt::Key_Delete)};
        // Strg+N first: a screen reader may keep Einfg as its own modifier.
        case TCommand::AddRow:
            return {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Insert)};
        case TCommand::RunNow:
            return {QKeySequence(Qt::Key_F5)};
        case TCommand::SchedulerSwitch:
            return {QKeySequence(Qt::Key_F9)};
        case TCommand::Help:
            return {QKeySequence(Qt::Key_F1)};
        case TCommand::RowRunNow:
            return {QKeySequence(Qt::SHIFT | Qt::Key_F5)};
        case TCommand::History:
            return {QKeySequence(Qt::CTRL | Qt::Key_H)};
        case TCommand::RowHistory:
            return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)};
        case TCommand::RowSwitch:
            return {QKeySequence(Qt::CTRL | Qt::Key_M)};
        case TCommand::ChooseProgram:
            return {QKeySequence(Qt::CTRL | Qt::Key_O)};
        case TCommand::RunOptions:
            return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)};
    }
    // A value that matches no case has no keys, and HintWithKeys then returns its hint unchanged.
    return {};
}

// Spelled here rather than by the toolkit's translation, which a missing package would
// leave English.
QString KeyText(const QKeySequence& key) {
    if (key.isEmpty()) return {};
    // Only the first combination is spelled, which is enough while each sequence in CommandKeys
    // holds just one.
    const QKeyCombination combination = key[0];
    QString text;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The tests run in a fixed order, so Ctrl+Shift+H becomes "Strg+Umschalt+H".
    if (modifiers & Qt::ControlModifier) text += QStringLiteral("Strg+");
    if (modifiers & Qt::AltModifier) text += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier) text += QStringLiteral("Umschalt+");
    switch (combination.key()) {
        case Qt::Key_Delete:
            return text + QStringLiteral("Entf");
        case Qt::Key_Insert:
            return text + QStringLiteral("Einfg");
        default:
            // The modifiers are already in the text, so only the bare key is converted;
            // PortableText keeps it independent of translations.
            return text + QKeySequence(combination.key()).toString(QKeySequence::PortableText);
    }
}

QString HintWithKeys(const QString& hint, TCommand command) {
    QStringList keys;
    for (const QKeySequence& key : CommandKeys(command)) keys << KeyText(key);
    // One arg call fills both places, so a "%2" within the hint itself stays as it is. For AddRow
    // the result ends in "(Strg+N, Einfg)".
    return keys.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, keys.join(QStringLiteral(", ")));
}
