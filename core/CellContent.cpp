/*
 * One function reports the first control character, the other replaces them all.
 */
#include "core/CellContent.h"

#include "core/ScheduleTable.h"

namespace tarvimo {

TCellVerdict CheckCellContent(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (!IsCellControl(byte)) continue;
        // For "ab", a tab and "c" this gives Separator, offset 2, byte 9; later faults go
        // unreported.
        return {IsCellSeparator(byte) ? TCellFault::Separator : TCellFault::Control, at, byte};
    }
    return {};
}

std::string FittedCellContent(std::string_view bytes) {
    std::string cell(bytes);
    for (char& c : cell)
        if (IsCellControl(static_cast<unsigned char>(c))) c = ' ';
    return cell;
}

}  // namespace tarvimo
