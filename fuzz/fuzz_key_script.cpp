// The headless key-script parser on arbitrary bytes. A script it accepts
// holds only tokens it can type: keys with a code, pointer presses with a
// pointer code and a position from 0 to 32767 that read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pointer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptToken> tokens;
  std::string error;
  if (!parse_key_script(std::string(reinterpret_cast<const char*>(data), size), &tokens, &error)) return 0;
  for (const ScriptToken& t : tokens) {
    if (t.kind == ScriptToken::KEY && (t.code == 0 || is_pointer_code(t.code))) std::abort();
    if (t.kind != ScriptToken::POINTER) continue;
    if (t.code < POINTER_LEFT || t.code > POINTER_WHEEL_DOWN || t.x < 0 || t.y < 0 || t.line < 1) std::abort();
    std::vector<ScriptToken> again;
    if (!parse_key_script(t.file, &again, &error) || again.size() != 1 || again[0].kind != ScriptToken::POINTER ||
        again[0].code != t.code || again[0].x != t.x || again[0].y != t.y)
      std::abort();
  }
  return 0;
}
