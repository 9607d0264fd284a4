#include "driver/sim/SimClock.h"

#include <chrono>
#include <ctime>

namespace pvqsim {

namespace {
constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
}  // namespace

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Howard Hinnant's days_from_civil.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilTime CivilFromMicros(std::int64_t micros)
{
    std::int64_t days = micros / kMicrosPerDay;
    std::int64_t rest = micros % kMicrosPerDay;
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    // civil_from_days
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

    CivilTime t;
    t.year = static_cast<int>(y);
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(rest / 3600000000LL);
    t.minute = static_cast<int>(rest / 60000000LL % 60);
    t.second = static_cast<int>(rest / 1000000LL % 60);
    t.micro = static_cast<int>(rest % 1000000LL);
    return t;
}

std::int64_t MicrosFromCivil(const CivilTime& t)
{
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
    t.millisecond = static_cast<std::int16_t>(c.micro / 1000);
    return t;
}

void StampFromMicros(std::int64_t micros, std::uint32_t& date, std::uint32_t& time, std::uint32_t& usec)
{
    const CivilTime c = CivilFromMicros(micros);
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
