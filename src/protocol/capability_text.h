// Texts that capability answers carry in blocks of their own.
#pragma once
#include <cstdint>
#include <string>

struct LocalTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second;  // month 1..12, dayOfWeek 0 = Sunday
};

// The classic 24-character form ("Wed Jun  3 09:05:01 1998") followed by a line feed.
std::string ClassicTimeText(const LocalTime& t);
