#pragma once
// A prepared row (ExportRow.h) as text for another scheduler. Each says in a comment that
// daylight-saving changes follow the target's own rules.

#include <string>
#include <vector>

#include "cli/ExportRow.h"

namespace tarvimo::cli {

// Crontab lines for the row, after a comment naming it. Cron runs the command through
// /bin/sh; '%' is escaped, as cron would otherwise cut the command there. "Einzeln" runs
// the command under `flock -n` on `lockFile` (its folder made first), a time limit under
// `timeout`. The row's options must have passed CrontabOptionsProblem (ExportOptions.h),
// and `lockFile` must be set for "Einzeln".
std::string CrontabLinesOf(const TExportRow& row, const std::string& lockFile);

struct TUnitFile {
    std::string name;  // "tarvimo-row-3.timer"
    std::string text;
};
// A user timer with one OnCalendar= per rule, Persistent=true for "Nachholen" (false
// otherwise: missed runs are never made up), and the service it starts, with
// RuntimeMaxSec= for a time limit and Restart=on-failure under a start limit for
// retries. `zone`: the IANA name of the local zone, or empty. The program must be an
// absolute path that passed SystemdProgramProblem (SystemdExec.h), the options
// SystemdOptionsProblem (ExportOptions.h).
std::vector<TUnitFile> SystemdUnitsOf(const TExportRow& row, const std::string& zone);

// One batch/v1 CronJob per rule, as YAML documents each starting with "---"; every '$' of
// the command is doubled, so Kubernetes expands nothing in it. "Einzeln" is
// concurrencyPolicy Forbid, a time limit each pod's activeDeadlineSeconds, retries the
// job's backoffLimit, "Nachholen" its startingDeadlineSeconds.
std::string CronJobsOf(const TExportRow& row, const std::string& zone, const std::string& image);

// A text as a double-quoted JSON string; YAML reads the same form.
std::string QuotedJsonText(std::string_view text);

}  // namespace tarvimo::cli
