// The program's entry and its outermost loop: the command line, graphics
// start-up, the first game and screen, the main menu, the quit question and
// the banner.
#pragma once
#include <cstdint>

constexpr const char* USAGE_LINE = "usage  MD [CGA | CGALO | MCGA | MCGALO | EGA | HERC | PC3270 | ATT | VGA]\n";

// Runs the program; returns the exit code (the fatal failures end it inside).
int maru_main(int argc, char** argv);

// Shows the main menu with that item highlighted; returns the chosen index 0..7.
int16_t main_menu(int16_t highlight);
// The menu until the player answers "Quit to DOS ?" with anything but n.
void main_menu_loop();
void print_exit_banner();
// Closes graphics, prints the banner and ends with exit code 0.
[[noreturn]] void quit_program();
