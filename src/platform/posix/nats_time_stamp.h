#pragma once
// The stored time of a message as JetStream's direct get gives it, in its
// "Nats-Time-Stamp" header: RFC 3339 in UTC with up to nine digits of
// fraction ("2027-01-03T02:50:56.123456789Z"). Kept apart from the link so
// that the fuzz target reads it the same way.

#include <cstdint>
#include <cstdio>
#include <ctime>

// Unix milliseconds of TEXT (a C string); 0 when it cannot be read.
inline uint64_t nats_time_stamp_ms(const char* text) {
  if (!text) return 0;
  std::tm t{};
  int consumed = 0;
  if (std::sscanf(text, "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec, &consumed) != 6)
    return 0;
  // Fields out of their range are refused rather than carried into the next.
  if (t.tm_year < 1970 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour < 0 ||
      t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59)
    return 0;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const time_t seconds = timegm(&t);
  if (seconds < 0) return 0;
  // The fraction's first three digits, those missing counting as zeros.
  uint64_t ms = 0;
  const char* digit = text + consumed;
  if (*digit == '.') ++digit;
  for (int i = 0; i < 3; ++i) {
    const bool is_digit = *digit >= '0' && *digit <= '9';
    ms = ms * 10 + (is_digit ? static_cast<uint64_t>(*digit - '0') : 0);
    if (is_digit) ++digit;
  }
  return static_cast<uint64_t>(seconds) * 1000u + ms;
}
