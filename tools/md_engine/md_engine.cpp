// md-engine: the rules engine and the computer player on the command line,
// for engineers and tests. See the section "Engine tool" of README.md.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = run_command(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "md-engine: cannot write the output\n";
    return 1;
  }
  return code;
}
