#include "cli/CalendarText.h"

#include <array>
#include <cstdio>
#include <vector>

namespace tarvimo::cli {

namespace {

std::string Number(int value, bool twoDigits) {
    char text[8];
    std::snprintf(text, sizeof text, twoDigits ? "%02d" : "%d", value);
    return text;
}

// Comma list of values and runs ("1-5,7"), with the range mark of the target.
std::string ListOf(const std::vector<int>& values, const std::string& rangeMark, bool twoDigits,
                   const std::vector<std::string>* names = nullptr) {
    // With names given, a value is an index into them and twoDigits has no effect.
    auto text = [&](int value) { return names ? (*names)[value] : Number(value, twoDigits); };
    std::string out;
    for (std::size_t i = 0; i < values.size();) {
        // Stretches j to the last neighbour of a run. Three or more become a range, two stay a
        // pair: 1,2,3,5,6 gives "1-3,5,6".
        std::size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += text(values[i]);
        if (j >= i + 2) {
            out += rangeMark + text(values[j]);
        } else if (j == i + 1) {
            out += ',' + text(values[j]);
        }
        i = j + 1;
    }
    return out;
}

// A step from the first value to the end of the range (0,15,30,45 of 0..59), or 0.
int StepOf(const std::vector<int>& values, int high) {
    if (values.size() < 3) return 0;
    const int step = values[1] - values[0];
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] - values[i - 1] != step) return 0;
    }
    // Both targets repeat a step up to the range's end, so the next value must lie beyond it:
    // 0,15,30 of 0..59 gives 0, as the step form would add minute 45.
    return values.back() + step > high ? step : 0;
}

template <std::size_t N>
std::vector<int> ValuesOf(const std::bitset<N>& bits) {
    std::vector<int> values;
    for (std::size_t i = 0; i < N; ++i) {
        if (bits[i]) values.push_back(static_cast<int>(i));
    }
    return values;
}

template <std::size_t N>
std::string CronField(const std::bitset<N>& bits) {
    if (bits.all()) return "*";
    const std::vector<int> values = ValuesOf(bits);
    if (const int step = StepOf(values, N - 1)) {
        return (values.front() == 0 ? std::string("*")
                                    : Number(values.front(), false) + "-" + Number(N - 1, false)) +
               "/" + Number(step, false);
    }
    return ListOf(values, "-", false);
}

// No steps ("00/7"): systemd 252 fails to find the next elapse of some of them across the
// spring change ("Resource deadlock avoided") where the same times as a list work.
template <std::size_t N>
std::string SystemdField(const std::bitset<N>& bits) {
    if (bits.all()) return "*";
    return ListOf(ValuesOf(bits), "..", true);
}

}  // namespace

std::string CronFieldsOf(const TCalendarRule& rule) {
    std::string days = "*";
    if (!rule.days.all()) {
        // Cron counts 0 Sunday .. 6 Saturday; 7 is no day for every cron (Kubernetes refuses it).
        std::vector<int> values;
        for (int cronDay = 0; cronDay < 7; ++cronDay) {
            // Bit 0 of the rule is Monday, so Sunday reads bit 6 and Saturday bit 5: a weekend
            // gives "0,6".
            if (rule.days[(cronDay + 6) % 7]) values.push_back(cronDay);
        }
        days = ListOf(values, "-", false);
    }
    return CronField(rule.minutes) + " " + CronField(rule.hours) + " * * " + days;
}

std::string OnCalendarOf(const TCalendarRule& rule, const std::string& zone) {
    static const std::vector<std::string> kNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::string text;
    if (!rule.days.all()) text = ListOf(ValuesOf(rule.days), "..", false, &kNames) + " ";
    text += "*-*-* " + SystemdField(rule.hours) + ":" + SystemdField(rule.minutes) + ":00";
    if (!zone.empty()) text += " " + zone;
    return text;
}

}  // namespace tarvimo::cli
