/*
 * Converts between clock values (microsecond counts since 1970-01-01) and calendar fields, using
 * the std::chrono civil calendar types. CivilFromMicros and MicrosFromCivil are inverses, and the
 * SPVQTime and dataset stamp conversions are built on them. SPVQTime keeps only whole
 * milliseconds, so a round trip through it drops the sub-millisecond part. LocalNowMicros encodes
 * the local wall time as if it had no zone, which matches the zone-less instrument calendar.
 */
#include "driver/sim/SimClock.h"

#include <chrono>
#include <ctime>

namespace pvqsim {

namespace {
namespace chr = std::chrono;
constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;
}  // namespace

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    // chr::last picks the month's final day, so February 2024 gives 29 and February 2023 gives 28.
    return static_cast<int>(static_cast<unsigned>((chr::year{year} / month / chr::last).day()));
}

std::int64_t DaysFromCivil(int year, int month, int day)
{
    // Example: 1970-01-02 gives 1 and 1969-12-31 gives -1.
    return chr::sys_days{chr::year{year} / month / day}.time_since_epoch().count();
}

CivilTime CivilFromMicros(std::int64_t micros)
{
    const chr::sys_time<chr::microseconds> point{chr::microseconds{micros}};
    // floor rather than truncation, so a negative count lands on the previous day with a positive
    // time of day: -1 gives 1969-12-31 23:59:59.999999.
    const chr::sys_days date = chr::floor<chr::days>(point);
    const chr::year_month_day ymd{date};
    const chr::hh_mm_ss time{point - date};
    CivilTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(time.hours().count());
    t.minute = static_cast<int>(time.minutes().count());
    t.second = static_cast<int>(time.seconds().count());
    t.micro = static_cast<int>(time.subseconds().count());
    return t;
}

std::int64_t MicrosFromCivil(const CivilTime& t)
{
    // Example: 1970-01-02 00:00:01 with micro 500000 gives 86400000000 + 1000000 + 500000.
    return DaysFromCivil(t.year, t.month, t.day) * kMicrosPerDay +
           ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000000LL + t.micro;
}

bool IsValidTime(const SPVQTime& t)
{
    return t.year >= 1970 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::int64_t MicrosFromPvqTime(const SPVQTime& t)
{
    // Milliseconds are scaled to the microsecond field.
    CivilTime c{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond * 1000};
    return MicrosFromCivil(c);
}

SPVQTime PvqTimeFromMicros(std::int64_t micros)
{
    const CivilTime c = CivilFromMicros(micros);
    SPVQTime t{};
    t.year = static_cast<std::int16_t>(c.year);
    t.month = static_cast<std::int16_t>(c.month);
    t.day = static_cast<std::int16_t>(c.day);
    t.hour = static_cast<std::int16_t>(c.hour);
    t.minute = static_cast<std::int16_t>(c.minute);
    t.second = static_cast<std::int16_t>(c.second);
    // Integer division truncates, so 123999 µs becomes 123 ms.
    t.millisecond = static_cast<std::int16_t>(c.micro / 1000);
    return t;
}

void StampFromMicros(std::int64_t micros, std::uint32_t& date, std::uint32_t& time, std::uint32_t& usec)
{
    const CivilTime c = CivilFromMicros(micros);
    // Example: 2024-04-01 13:05:09 gives date 20240401 and time 130509.
    date = static_cast<std::uint32_t>(c.year * 10000 + c.month * 100 + c.day);
    time = static_cast<std::uint32_t>(c.hour * 10000 + c.minute * 100 + c.second);
    usec = static_cast<std::uint32_t>(c.micro);
}

std::int64_t LocalNowMicros()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    CivilTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(((sinceEpoch % 1000000) + 1000000) % 1000000)};
    return MicrosFromCivil(c);
}

}  // namespace pvqsim
