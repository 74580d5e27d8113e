#pragma once
// The IANA name of the local time zone ("Europe/Berlin"), for exports that name it.

#include <string>

namespace tarvimo::cli {

// From TZ when it names a zone of the zone database (TZ=:/etc/localtime and an unset TZ:
// /etc/timezone, else the target of /etc/localtime). "UTC" for an empty TZ and for a zone
// without a name that keeps UTC's clock all year (TZ=UTC0). Empty when the zone has no
// name (TZ as a POSIX rule "CET-1CEST,M3.5.0,M10.5.0/3"): no export may guess one.
std::string LocalZoneName();

}  // namespace tarvimo::cli
