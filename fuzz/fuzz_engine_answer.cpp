// What a UCI engine writes, line by line, through the client's reader: a
// move it reads lies on the board and is written back as it was read; and
// the command-line readers of the engine's settings on the same bytes: the
// words they accept carry no control character, and a go they accept has a
// time limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/board.h"
#include "engine/fen.h"
#include "uci_client/uci_client.h"

namespace {
bool clean(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.find('\0') != std::string::npos) continue;  // a C string ends there
    Move m{-1, -1, -1, -1};
    const EngineLine kind = read_engine_line(line.c_str(), m);
    if (kind == EngineLine::BESTMOVE) {
      if (m.from_col < 0 || m.from_col > 8 || m.to_col < 0 || m.to_col > 8 || m.from_row < 0 || m.from_row > 9 ||
          m.to_row < 0 || m.to_row > 9)
        std::abort();
      Move again{};
      if (!read_move(move_name(m), again) || move_name(again) != move_name(m)) std::abort();
    }
  }

  std::vector<std::string> words;
  std::string error, name, value;
  if (split_command_words(text, words, error)) {
    if (words.empty()) std::abort();
    for (const std::string& w : words)
      if (!clean(w)) std::abort();
  }
  if (read_engine_option(text, name, value, error) && (!clean(name) || !clean(value) || name.empty())) std::abort();
  if (check_go_words(text, error)) {
    if (!clean(text)) std::abort();
    if (answer_limit_ms(text, CHO) < 5000 || answer_limit_ms(text, HAN) < 5000) std::abort();
  }
  return 0;
}
