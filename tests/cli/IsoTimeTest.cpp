// Local times with their offset, as the JSON output writes them, across clock changes and in
// zones whose changes go the other way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "cli/IsoTime.h"
#include "core/DateTime.h"

using namespace tarvimo;

namespace {

// The zone for one test; the test environment's own is put back afterwards.
class TZone {
public:
    explicit TZone(const char* zone) : old_(std::getenv("TZ") ? std::getenv("TZ") : "") {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TZone() {
        ::setenv("TZ", old_.c_str(), 1);
        ::tzset();
    }

private:
    std::string old_;
};

std::string Iso(const char* text) {
    return cli::IsoLocalTime(*ParseDateTimeMilliseconds(text));
}

}  // namespace

TEST(IsoTime, OffsetsAcrossClockChanges) {
    const struct {
        const char* zone;
        const char* local;
        const char* iso;
    } cases[] = {
        {"Europe/Berlin", "17.12.2026 08:00", "2026-12-17T08:00:00+01:00"},
        {"Europe/Berlin", "17.07.2026 08:00:30", "2026-07-17T08:00:30+02:00"},
        // Skipped in spring: the instant the zone makes of it, summer time an hour on.
        {"Europe/Berlin", "29.03.2026 02:30", "2026-03-29T03:30:00+02:00"},
        // Repeated in autumn: its first occurrence, still summer time.
        {"Europe/Berlin", "25.10.2026 02:30", "2026-10-25T02:30:00+02:00"},
        {"Europe/Berlin", "25.10.2026 03:00", "2026-10-25T03:00:00+01:00"},
        {"America/New_York", "08.03.2026 02:30", "2026-03-08T03:30:00-04:00"},
        {"America/New_York", "01.11.2026 01:30", "2026-11-01T01:30:00-04:00"},
        {"Australia/Lord_Howe", "05.04.2026 01:45", "2026-04-05T01:45:00+11:00"},
        {"Asia/Kolkata", "01.01.2027 00:00", "2027-01-01T00:00:00+05:30"},
        {"UTC", "29.03.2026 02:30", "2026-03-29T02:30:00+00:00"},
    };
    for (const auto& c : cases) {
        TZone zone(c.zone);
        EXPECT_EQ(Iso(c.local), c.iso) << c.zone << " " << c.local;
    }
}
