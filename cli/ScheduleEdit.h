#pragma once
// A change of the schedule file from the command line: read it whole, change the table,
// save it only over the very version read.

#include <functional>
#include <string>

#include "core/ScheduleTable.h"
#include "document/ScheduleDocument.h"

namespace tarvimo::cli {

// Loads `path` (a missing file, when `createMissing`, as a table with the captions alone),
// lets `change` edit the table and saves the result when `change` returns true. Throws
// TCommandError, nothing written, when the file cannot be read whole, changed while it
// was read, or changed between the load and the save (someone else saved meanwhile: the
// window, `run`, another command).
void EditScheduleFile(const std::string& path, bool createMissing,
                      const std::function<bool(TScheduleTable&)>& change);
// The same with the document's verbs (TScheduleDocument), each under the one cell rule.
void EditScheduleDocument(const std::string& path, bool createMissing,
                          const std::function<bool(TScheduleDocument&)>& change);

// The data row numbers 1..RowCount-1; throws TUsageError for any other.
void RequireRow(const TScheduleTable& table, int row);

}  // namespace tarvimo::cli
