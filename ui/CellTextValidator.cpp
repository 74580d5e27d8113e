/*
 * Rewrites the edited text in place, one character for one, so its length never changes.
 */
#include "ui/CellTextValidator.h"

#include "core/CellContent.h"

QValidator::State TCellTextValidator::validate(QString& input, int&) const {
    for (QChar& c : input)
        if (tarvimo::IsCellSeparator(c.unicode())) c = u' ';
    return Acceptable;
}
