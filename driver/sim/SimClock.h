// Civil date and time arithmetic of the simulated instrument clock.
// A clock value is a count of microseconds since 1970-01-01 00:00:00 of the
// instrument's own (zone-less) calendar.
#pragma once

#include <cstdint>

#include "driver/PvqDriver.h"

namespace pvqsim {

struct CivilTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micro = 0;   // 0..999999
};

int DaysInMonth(int year, int month);
// Days since 1970-01-01 of a proleptic Gregorian date (year within
// -32767..32767, month 1..12; a day past the month's end runs on).
std::int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilFromMicros(std::int64_t micros);
std::int64_t MicrosFromCivil(const CivilTime& t);

// False when a field is out of range (year 1970..9999).
bool IsValidTime(const SPVQTime& t);
std::int64_t MicrosFromPvqTime(const SPVQTime& t);
SPVQTime PvqTimeFromMicros(std::int64_t micros);

// Dataset stamp: decimal yyyymmdd, decimal hhmmss and microseconds.
void StampFromMicros(std::int64_t micros, std::uint32_t& date, std::uint32_t& time, std::uint32_t& usec);

// The computer's local time now as a clock value.
std::int64_t LocalNowMicros();

}  // namespace pvqsim
