// Any bytes as an older record file, imported into a table of two rows and into one of
// four: the import succeeds, record k lands in row k exactly as stored (columns 2, 1, 3,
// 4), markers and parameters of the rows it writes stay, the rows it does not write keep
// their content, and each record after the first appends one row. Into a table of a
// single row it only has to survive.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "core/ScheduleTable.h"
#include "storage/LegacyImport.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzTempDir.h"

using namespace tarvimo;

namespace {

constexpr std::size_t kRecordSize = 1024;
constexpr std::size_t kFieldSize = 256;

std::string FieldText(std::string_view record, int field) {
    const std::string_view raw = record.substr(field * kFieldSize, kFieldSize);
    const std::size_t length = static_cast<unsigned char>(raw[0]);
    return std::string(raw.substr(1, length));
}

TScheduleTable MakeTable(int rows) {
    TScheduleTable table(kScheduleColumnCount, rows);
    table.WriteCaptions();
    for (int row = 1; row < rows; ++row)
        for (int col = 0; col < kScheduleColumnCount; ++col)
            table.SetCell(col, row, "r" + std::to_string(row) + "c" + std::to_string(col));
    return table;
}

void CheckImport(std::string_view file, const std::string& path, int rowsBefore) {
    const TScheduleTable before = MakeTable(rowsBefore);
    TScheduleTable table = before;
    FUZZ_CHECK(ImportLegacySchedule(table, path), "the import of a readable file failed");
    FUZZ_CHECK(!table.Modified(), "the import set Modified");
    FUZZ_CHECK(table.ColCount() == before.ColCount(), "the import changed ColCount");

    const int records = static_cast<int>(file.size() / kRecordSize);
    const int expectedRows = records == 0 ? rowsBefore : rowsBefore + records - 1;
    FUZZ_CHECK(table.RowCount() == expectedRows, std::to_string(records) + " records into " +
                                                     std::to_string(rowsBefore) + " rows gave " +
                                                     std::to_string(table.RowCount()) + " rows");

    static constexpr int kColumnOfField[4] = {scProgram, scDescription, scNextRun, scCycle};
    for (int row = 0; row < table.RowCount(); ++row) {
        for (int col = 0; col < table.ColCount(); ++col) {
            std::string expected;
            const bool fromRecord = row >= 1 && row <= records && col >= 1 && col <= 4;
            if (fromRecord) {
                const std::string_view record = file.substr((row - 1) * kRecordSize, kRecordSize);
                for (int field = 0; field < 4; ++field)
                    if (kColumnOfField[field] == col) expected = FieldText(record, field);
            } else if (row < rowsBefore) {
                expected = before.GetCell(col, row);
            }
            FUZZ_CHECK(table.GetCell(col, row) == expected,
                       "cell (" + std::to_string(col) + ", " + std::to_string(row) + ") after importing " +
                           std::to_string(records) + " records into " + std::to_string(rowsBefore) +
                           " rows: '" + tarvimo::fuzz::Escaped(table.GetCell(col, row)) + "', expected '" +
                           tarvimo::fuzz::Escaped(expected) + "'");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::string path = tarvimo::fuzz::TempDir() + "/Scheduler.cfg";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    CheckImport(file, path, 2);
    CheckImport(file, path, 4);

    TScheduleTable single(kScheduleColumnCount, 1);
    (void)ImportLegacySchedule(single, path);
    FUZZ_CHECK(single.RowCount() >= 1, "the import emptied the table");
    return 0;
}
