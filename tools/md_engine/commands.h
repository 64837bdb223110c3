// md-engine's commands (moves, perft, divide, attacked, eval, choose, uci,
// --help, --version), callable in-process so that tests can set one command
// against another on many positions without starting a process each time.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// Runs the command the arguments name (argv without the program name) and
// returns the exit code: 0, or 1 for a wrong command or position (the usage
// or a message on err). `uci` reads its commands from in.
int run_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
