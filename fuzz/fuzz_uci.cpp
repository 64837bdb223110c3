// md-engine's UCI command loop on arbitrary input lines: it never stops
// early or fails, it answers only in the protocol's own lines, and every
// move it names is two squares of the board (or "(none)").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/board.h"
#include "engine/search.h"
#include "uci.h"

namespace {
int fixed_random() { return 12345; }

bool starts(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

bool is_move(const std::string& text) {
  Move move{};
  return text == "(none)" || read_move(text, move);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  search_random = fixed_random;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  if (run_uci(in, out) != 0) std::abort();

  std::istringstream answers(out.str());
  std::string line;
  while (std::getline(answers, line)) {
    if (starts(line, "bestmove ")) {
      if (!is_move(line.substr(9))) std::abort();
    } else if (!starts(line, "info ") && !starts(line, "readyok") && !starts(line, "uciok") &&
               !starts(line, "id ") && !starts(line, "option ")) {
      std::abort();
    }
  }
  for (PieceCode code : live_board.cells)
    if (code < 0 || code == 8 || code > 15) std::abort();
  // The search puts HAN's sign flip back every time.
  for (int16_t i = 1; i <= 7; ++i)
    if (piece_value[i] >= 0 || piece_value[i + 8] <= 0) std::abort();
  return 0;
}
