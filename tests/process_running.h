// A test's look at another process: whether it still runs.
#pragma once
#include <sys/types.h>

#include <fstream>
#include <string>

// A process that is neither gone nor a zombie waiting to be reaped.
inline bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}
