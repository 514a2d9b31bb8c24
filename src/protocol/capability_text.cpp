/*
 * Formats a local time as fixed-width English text from its own name tables, so the locale plays
 * no part.
 */
#include "protocol/capability_text.h"

#include <cstdio>

std::string ClassicTimeText(const LocalTime& t) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A clock that reports nonsense still yields a text of the fixed form.
    const char* day = t.dayOfWeek < 7 ? kDays[t.dayOfWeek] : "???";
    const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???";
    char text[64];
    // The remainders keep each number within its field: a day of 131 prints as 31, and the text
    // stays 25 characters with its line feed.
    std::snprintf(text, sizeof text, "%s %s %2u %02u:%02u:%02u %4u\n", day, month, t.day % 100u, t.hour % 100u,
                  t.minute % 100u, t.second % 100u, t.year % 10000u);
    return text;
}
