/*
 * Turns fixed-size records into table rows in two layers: ImportLegacySchedule opens the file,
 * derives the record count from its size and supplies a reader, and ImportLegacyRecords drives
 * that reader and fills the table. The reader keeps its file offset between calls, so records
 * arrive in file order. Record 0 goes to row 1; row 0 is not written.
 */
#include "storage/LegacyImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tarvimo {

namespace {

std::string_view FieldText(const char* record, int field) {
    const char* start = record + static_cast<std::size_t>(field) * kLegacyFieldSize;
    // The first byte is the length, 0 to 255, so the text stays inside its 256-byte field. Without
    // the unsigned cast a length of 200 could turn negative and become a huge size.
    return {start + 1, static_cast<unsigned char>(start[0])};
}

}  // namespace

bool ImportLegacyRecords(TScheduleTable& table, long long recordCount,
                         const std::function<bool(char* record)>& readRecord) {
    char record[kLegacyRecordSize];
    int row = 1;
    for (long long position = 0; position < recordCount; ++row) {
        // A read that fails may not move the position on, so it ends the loop.
        if (!readRecord(record)) return false;
        ++position;
        while (table.RowCount() <= row) table.InsertRow(table.RowCount());
        if (table.ColCount() <= scCycle) table.SetColCount(scCycle + 1);
        table.SetCell(scProgram, row, FieldText(record, 0));
        table.SetCell(scDescription, row, FieldText(record, 1));
        table.SetCell(scNextRun, row, FieldText(record, 2));
        table.SetCell(scCycle, row, FieldText(record, 3));
        // With a one-row table and two records, row 1 is added above and row 2 here.
        if (position < recordCount) table.InsertRow(table.RowCount());
    }
    return true;
}

bool ImportLegacySchedule(TScheduleTable& table, const std::string& fileName) {
    // Read and write access, as the older program asked for: a file this user may not
    // write is left alone. Nothing is ever written through this descriptor.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = true;
    struct stat info {};
    long long records = 0;
    // The division drops a partial last record: 2500 bytes give 2. Anything but a regular file
    // leaves the count at 0, so no record is read and the result is false.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        ok = false;
    else
        records = static_cast<long long>(info.st_size) / static_cast<long long>(kLegacyRecordSize);

    off_t offset = 0;
    ok = ImportLegacyRecords(table, records,
                             [&](char* record) {
                                 std::size_t got = 0;
                                 while (got < kLegacyRecordSize) {
                                     // One pread may deliver less than asked, so the loop goes on
                                     // behind the bytes it has.
                                     const ssize_t n = ::pread(fd, record + got, kLegacyRecordSize - got,
                                                               offset + static_cast<off_t>(got));
                                     if (n < 0 && errno == EINTR) continue;
                                     if (n <= 0) return false;  // an error, or the file shrank
                                     got += static_cast<std::size_t>(n);
                                 }
                                 offset += static_cast<off_t>(kLegacyRecordSize);
                                 return true;
                             }) &&
         ok;
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace tarvimo
