// The headless key-script parser on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptToken> tokens;
  std::string error;
  parse_key_script(std::string(reinterpret_cast<const char*>(data), size), &tokens, &error);
  return 0;
}
