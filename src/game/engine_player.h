// The engine's turn: a UCI engine (uci_client/) plays a side the setup
// gives to the computer. The turn starts as the computer's does (the stop
// request, begin_turn), the engine thinks while the window keeps drawing
// and the keys the computer's turn takes still work, and its move comes to
// the board through the computer's own path to commit_move. An engine that
// fails is ended, a box says so, and the built-in computer plays this turn
// and every later one. The engine's opening dialogue goes on in the
// program's waits from the start on (an idle hook of the DOS layer); a turn
// that comes before it is done waits for it as for an answer.
#pragma once
#include <cstdint>
#include <string>

// True while an engine plays the computer's sides.
bool engine_plays();
// Starts the engine of engine_settings (before the window opens); false
// with the reason when it can't be run. It is quit as the program ends,
// however it ends.
bool start_engine_player(std::string& reason);
void engine_turn(int16_t side);
// Ends the engine (quit); the built-in computer plays from now on.
void stop_engine_player();

// The two halves of the engine's turn after begin_turn (the benchmark of
// the time from an answer to the move on the board runs them apart): the
// question (false with the reason when the engine failed), and a look of at
// most wait_ms for the answer. MOVED leaves the move, checked against the
// game's rules, in the from and to squares for play_computer_move.
bool ask_engine_for_move(int16_t side, std::string& reason);
enum class EngineAnswer : int8_t { THINKING, MOVED, FAILED };
EngineAnswer take_engine_answer(int16_t side, uint32_t wait_ms, std::string& reason);
