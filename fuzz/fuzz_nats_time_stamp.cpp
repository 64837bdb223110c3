// The stored-time header of a direct get on arbitrary bytes: it never
// reads past its text, and a time it reads, written back in the server's
// own form, reads as the same time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/posix/nats_time_stamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint64_t ms = nats_time_stamp_ms(text.c_str());
  if (ms == 0) return 0;
  const time_t seconds = static_cast<time_t>(ms / 1000);
  std::tm t{};
  if (!gmtime_r(&seconds, &t)) std::abort();
  char again[64];
  std::snprintf(again, sizeof again, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(ms % 1000));
  if (nats_time_stamp_ms(again) != ms) std::abort();
  return 0;
}
