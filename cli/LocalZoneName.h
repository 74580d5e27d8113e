#pragma once
// The IANA name of the local time zone ("Europe/Berlin"), for exports that name it.

#include <string>

namespace tarvimo::cli {

// From TZ when it names a zone of the zone database, else /etc/timezone, else the target
// of /etc/localtime. Empty when none of them gives a name (TZ as a POSIX rule "CET-1CEST").
std::string LocalZoneName();

}  // namespace tarvimo::cli
