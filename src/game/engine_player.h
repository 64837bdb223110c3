// The engine's turn: a UCI engine (uci_client/) plays a side the setup
// gives to the computer. The turn starts as the computer's does (the stop
// request, begin_turn), the engine thinks while the window keeps drawing
// and the keys the computer's turn takes still work, and its move comes to
// the board through the computer's own path to commit_move. An engine that
// fails is ended, a box says so, and the built-in computer plays this turn
// and every later one.
#pragma once
#include <cstdint>
#include <string>

// True while an engine plays the computer's sides.
bool engine_plays();
// Starts the engine of engine_settings (before the window opens); false
// with the reason. It is quit as the program ends, however it ends.
bool start_engine_player(std::string& reason);
void engine_turn(int16_t side);
