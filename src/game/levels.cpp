#include "game/levels.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/fen.h"
#include "game/engine_player.h"
#include "game/online_player.h"
#include "platform/backend.h"
#include "uci_client/uci_client.h"
#include "ui/input.h"
#include "ui/layout.h"

// Measured with bench/strength.py, which reads this table (docs/levels.md):
// level 1 loses most games to the built-in computer, level 2 is about its
// equal, levels 2 to 6 score about 62-88 % against the level below, and
// levels 7 and 8 (the full search at depth 8 and at a second a move) win
// all their games against the level below.
// clang-format off
const Level LEVELS[LEVEL_COUNT] = {
    {1, -4, "depth 1"},
    {2, -2, "depth 1"},
    {3, 0, "depth 1"},
    {4, 4, "depth 1"},
    {5, 10, "depth 2"},
    {6, 12, "depth 4"},
    {7, 20, "depth 8"},
    {8, 20, "movetime 1000"},
};
// clang-format on

int16_t chosen_level = 0;

namespace {
constexpr const char* SKILL_OPTION = "Skill Level";

bool fell_back = false;
// What apply_level was given, and whether the Skill Level it put first in
// the options is the level's own.
bool level_go_given = false;
bool skill_from_level = false;
char panel_name[9] = "";

// The level's engine: LEVEL_ENGINE when the PATH finds it, else Debian's
// place for it (a PATH without /usr/games), else the bare name, whose
// failure to start then says why.
std::string level_engine() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, end - at);
    if (!dir.empty() && access((dir + "/" + LEVEL_ENGINE).c_str(), X_OK) == 0) return LEVEL_ENGINE;
    at = end + 1;
  }
  const std::string debian = std::string("/usr/games/") + LEVEL_ENGINE;
  return access(debian.c_str(), X_OK) == 0 ? debian : LEVEL_ENGINE;
}

// The panel's name of the computer while the level's engine plays its
// sides; the built-in computer's own once the engine is given up.
const char* level_panel_name() { return engine_plays() ? panel_name : nullptr; }
}  // namespace

bool read_level(const std::string& text, int16_t& level, std::string& error) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + LEVEL_COUNT) {
    error = "a level is a number from 0 to " + std::to_string(LEVEL_COUNT);
    return false;
  }
  level = static_cast<int16_t>(text[0] - '0');
  return true;
}

void apply_level(bool go_given) {
  level_go_given = go_given;
  if (chosen_level <= 0 || chosen_level > LEVEL_COUNT) return;
  const Level& l = LEVELS[chosen_level - 1];
  if (engine_settings.command.empty()) {
    engine_settings.command = level_engine();
    engine_settings.words = {engine_settings.command};
  }
  bool skill_given = false;
  for (const auto& option : engine_settings.options)
    skill_given = skill_given || lower_case(option.first) == lower_case(SKILL_OPTION);
  if (!skill_given)
    engine_settings.options.insert(engine_settings.options.begin(), {SKILL_OPTION, std::to_string(l.skill)});
  skill_from_level = !skill_given;
  if (!go_given) engine_settings.go = l.go;
  std::snprintf(panel_name, sizeof panel_name, "LEVEL %c ", static_cast<char>('0' + chosen_level));
  name_the_computer(level_panel_name);
}

void take_level_choice() {
  const int16_t wanted = backend()->level_choice();
  if (wanted < 0 || wanted > LEVEL_COUNT || online_wanted()) return;
  // What plays now: 0 the built-in computer, -1 an engine at no level.
  const int16_t playing = !engine_plays() ? 0 : chosen_level > 0 ? chosen_level : -1;
  if (wanted == playing) return;
  if (wanted == 0) {
    stop_engine_player();
    chosen_level = 0;
    return;
  }
  if (skill_from_level) engine_settings.options.erase(engine_settings.options.begin());
  chosen_level = wanted;
  apply_level(level_go_given);
  std::string reason;
  if (engine_plays()) {
    if (skill_from_level) engine_set_option(SKILL_OPTION, engine_settings.options.front().second);
  } else if (!start_engine_player(reason)) {
    level_falls_back(reason);
  }
}

bool level_falls_back(const std::string& reason) {
  if (chosen_level <= 0) return false;
  std::fprintf(stderr, "md: level %d: can't start the engine [%s]: %s; the computer plays.\n", chosen_level,
               engine_settings.command.c_str(), reason.c_str());
  std::fflush(stderr);
  fell_back = true;
  return true;
}

void notice_level_fallback() {
  if (fell_back) show_message(2, "Engine failed ! Computer plays.");
  fell_back = false;
}
