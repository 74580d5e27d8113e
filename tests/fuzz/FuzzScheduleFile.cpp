// Any bytes as a schedule file: the load never fails on content, and a save of what it
// gave followed by a load gives back the same cells, RowCount and ColCount (loaded cells
// can hold no tab, CR, LF or NUL: those bytes cut fields and lines). The save writes
// exactly the formatted text, and saving the reloaded table writes the same bytes again.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/ScheduleTable.h"
#include "storage/ScheduleFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzTempDir.h"

using namespace tarvimo;
using tarvimo::fuzz::Escaped;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Where(const TScheduleTable& table, int col, int row) {
    return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ") '" +
           Escaped(table.GetCell(col, row)) + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string path = tarvimo::fuzz::TempDir() + "/Tarvimo.cfg";
    WriteAll(path, input);

    TScheduleTable loaded;
    LoadDelimitedFile(loaded, path, kScheduleDelimiter);
    FUZZ_CHECK(loaded.RowCount() >= 1 && loaded.ColCount() >= 2,
               "loaded " + std::to_string(loaded.RowCount()) + " rows, " + std::to_string(loaded.ColCount()) +
                   " columns");
    FUZZ_CHECK(!loaded.Modified(), "a load left Modified set");
    for (int row = 0; row < loaded.RowCount(); ++row)
        for (int col = 0; col < loaded.ColCount(); ++col)
            FUZZ_CHECK(
                loaded.GetCell(col, row).find_first_of(std::string_view("\t\r\n\0", 4)) == std::string::npos,
                "loaded " + Where(loaded, col, row));

    SaveDelimitedFile(loaded, path, kScheduleDelimiter);
    const std::string saved = ReadAll(path);
    FUZZ_CHECK(saved == FormatDelimitedText(loaded, kScheduleDelimiter),
               "the saved bytes differ from the formatted text");

    TScheduleTable reloaded(3, 5);
    reloaded.SetModified(true);
    LoadDelimitedFile(reloaded, path, kScheduleDelimiter);
    FUZZ_CHECK(reloaded.RowCount() == loaded.RowCount() && reloaded.ColCount() == loaded.ColCount(),
               std::to_string(loaded.RowCount()) + "x" + std::to_string(loaded.ColCount()) + " reloaded as " +
                   std::to_string(reloaded.RowCount()) + "x" + std::to_string(reloaded.ColCount()));
    for (int row = 0; row < loaded.RowCount(); ++row)
        for (int col = 0; col < loaded.ColCount(); ++col)
            FUZZ_CHECK(
                reloaded.GetCell(col, row) == loaded.GetCell(col, row),
                Where(loaded, col, row) + " reloaded as '" + Escaped(reloaded.GetCell(col, row)) + "'");

    SaveDelimitedFile(reloaded, path, kScheduleDelimiter);
    FUZZ_CHECK(ReadAll(path) == saved, "a second save wrote other bytes");
    return 0;
}
