#pragma once
// A calendar rule written the way each target reads it.

#include <string>

#include "cli/WeeklyTimes.h"

namespace tarvimo::cli {

// The five crontab time fields, "0 8,12 * * 1-5"; also what a Kubernetes CronJob takes.
std::string CronFieldsOf(const TCalendarRule& rule);

// A systemd calendar event, "Mon..Fri *-*-* 08,12:00:00 Europe/Berlin", hours and minutes
// as lists and ranges, never as steps; the zone is left out when empty.
std::string OnCalendarOf(const TCalendarRule& rule, const std::string& zone);

}  // namespace tarvimo::cli
