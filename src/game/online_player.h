// The online side: the far side of the board is a person at another Maru-do,
// reached through the message server (platform/broker_link.h). The game is
// the server's log of it, judged by online_client/judge.h: a move counts
// when it is read back from the log, and the board is made to match the
// log wherever the program waits (a move of the far side slides and sounds
// as a computer's does, an accepted take-back is taken back, an end ends
// the game with "CHO Win !" or "HAN Win !"). The near side is the person's
// turn as ever; its commits are sent from here.
//
// Every call on the network has a short wait and runs from the waits where
// the program already waits (a key wait, the far side's turn), so nothing a
// peer does or fails to do stops the drawing.
#pragma once
#include <cstdint>
#include <string>

#include "online_client/judge.h"

struct OnlineOptions {
  bool host = false;
  std::string join;                             // the code as typed
  std::string servers = "nats://127.0.0.1:4222";  // comma-separated URLs
  int16_t host_side = 8;                        // HAN
  bool side_given = false;
  bool servers_given = false;
};
extern OnlineOptions online_options;

// The command line asks for an online game (--host or --join).
bool online_wanted();
// An online game is open: the turn loop plays it.
bool online_game();
// The side this program plays, and the far side (ONLINE on the panel).
int16_t online_near_side();

// Before the window: connects, and for --join finds the game (its seat
// file, or a free seat) and reads its log. False with the message for
// standard error: "Maru-do can't reach the server URL: REASON", "There is no
// game XXXXX-XXXXX on URL", "Game XXXXX-XXXXX already has two players", or
// the version the game was offered with.
bool start_online(std::string& message);

// At the start of the turn loop: the host's offer is sent the first time;
// the board, the record and the panel are rebuilt from the log (as Load
// Game takes a file), so whatever happened in the menus, the game goes on
// as the log has it.
void enter_online_game();
// At the end of the turn loop: the menus have the panel again.
void leave_online_game();
// The turn of side in the turn loop: the near side's person, or the far
// side's wait for its move (or, before anyone joined, the box with the
// game's code).
void online_turn(int16_t side);

// For the person's turn: true when the log has taken the turn away (the
// far side's move or take-back, the end of the game); the turn then ends
// without a commit and the turn loop plays on from the log. Answers the
// far side's take-back request first (a question box).
bool online_turn_taken();
// Back Move in an online game: the far side is asked, and the log's answer
// decides (an accepted take-back is played by the next online_turn_taken).
void online_back_move();
// "Resign ? (Y/N)"; a resignation ends the game for both.
void online_resign();

// The program ends: what is still unsent gets a short while to go.
void finish_online();

// Waits with the network looked after (the far side's moves arrive, beats
// go), at most wait_ms real milliseconds; for tests and the waits above.
void online_pump(uint32_t wait_ms);

// The game as the log gives it, its code, and the link (tests, status).
const OnlineGame& online_log_game();
const std::string& online_game_code();
int16_t online_link();

// The key pushed into the key buffer to wake a person's turn when the log
// changed under it; no key of the keyboard gives it.
constexpr uint16_t ONLINE_WAKE_KEY = 0xFE00;
