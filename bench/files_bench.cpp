// DOS names in a crowded folder: opening a picture file that is not in the
// current folder (as start-up does before it looks beside the program), one
// that is there in another case, and the listing of the load browser, each
// in a folder of 0 and of 20,000 game files. Built from an older tree, the
// same program gives the figures before a change (bench/probe/folder_size.sh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"

namespace {
// A folder of n empty game files and vga.bit, made the current folder; one
// per size, kept for the run and removed at its end.
void enter_folder(int n) {
  static std::string root;
  if (root.empty()) {
    char name[] = "/tmp/maru_files_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    root = name;
    std::atexit([] { std::filesystem::remove_all(root); });
  }
  const std::string folder = root + "/" + std::to_string(n);
  if (::access(folder.c_str(), F_OK) != 0) {
    if (std::system(("mkdir -p " + folder).c_str()) != 0) std::abort();
    for (int i = 0; i < n; ++i)
      if (FILE* f = std::fopen((folder + "/g" + std::to_string(i) + ".gam").c_str(), "w")) std::fclose(f);
    if (FILE* f = std::fopen((folder + "/vga.bit").c_str(), "w")) std::fclose(f);
  }
  if (::chdir(folder.c_str()) != 0) std::abort();
}

void BM_open_missing_picture(benchmark::State& state) {
  enter_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(dos_open_read("EGA.BIT"));
}
BENCHMARK(BM_open_missing_picture)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_open_picture_in_another_case(benchmark::State& state) {
  enter_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int16_t h = dos_open_read("VGA.BIT");
    if (h < 0) std::abort();
    dos_close(h);
  }
}
BENCHMARK(BM_open_picture_in_another_case)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_list_game_files(benchmark::State& state) {
  enter_folder(static_cast<int>(state.range(0)));
  int files = 0;
  for (auto _ : state) {
    ffblk found;
    files = 0;
    for (int16_t r = findfirst("*.GAM", &found, 0); r == 0; r = findnext(&found)) ++files;
  }
  if (files != state.range(0)) std::abort();
}
BENCHMARK(BM_list_game_files)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
