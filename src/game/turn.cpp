#include "game/turn.h"

#include "core/board.h"
#include "core/record.h"
#include "setup/settings.h"

// Placeholder until the turn loop is built.
int32_t turn_start_time = 0;

void run_turn_loop() {}
void begin_turn(int16_t) {}
void commit_move(int16_t) {}
void take_back_move() {}
int16_t settle_game_end() { return game_stop; }
int16_t side_to_move() { return record_current->number % 2 == cho_first ? CHO : HAN; }
