// Speed of the graphics operations behind every square redraw and the
// sliding animation: putimage, getimage and bar on one board square, and a
// line of side-panel text.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/platform/graph_fixture.h"
#include "platform/graph.h"

namespace {

void open_mode(int16_t driver, int16_t mode) { open_graph_mode(driver, mode); }

// Arguments: driver, mode; the square is 57 x 47 (the VGA board square).
void BM_putimage(benchmark::State& state) {
  open_mode(int16_t(state.range(0)), int16_t(state.range(1)));
  setfillstyle(SOLID_FILL, 6);
  bar(0, 0, 56, 46);
  std::vector<uint8_t> image(imagesize(0, 0, 56, 46));
  getimage(0, 0, 56, 46, image.data());
  const int16_t op = int16_t(state.range(2));
  int16_t x = 0;
  for (auto _ : state) {
    putimage(x, 100, image.data(), op);
    x = int16_t((x + 7) % 500);
  }
  benchmark::DoNotOptimize(graph_frame().pixels[100 * graph_frame().width]);
}
BENCHMARK(BM_putimage)
    ->Args({VGA, VGAHI, COPY_PUT})
    ->Args({VGA, VGAHI, AND_PUT})
    ->Args({VGA, VGAHI, OR_PUT})
    ->Args({CGA, CGAHI, COPY_PUT})
    ->Args({CGA, CGAC2, XOR_PUT});

void BM_getimage(benchmark::State& state) {
  open_mode(int16_t(state.range(0)), int16_t(state.range(1)));
  std::vector<uint8_t> image(imagesize(0, 0, 56, 46));
  for (auto _ : state) {
    getimage(100, 100, 156, 146, image.data());
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_getimage)->Args({VGA, VGAHI})->Args({CGA, CGAHI});

void BM_bar(benchmark::State& state) {
  open_mode(VGA, VGAHI);
  setfillstyle(SOLID_FILL, 6);
  for (auto _ : state) bar(100, 100, 156, 146);
}
BENCHMARK(BM_bar);

void BM_outtextxy(benchmark::State& state) {
  open_mode(VGA, VGAHI);
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  setcolor(15);
  for (auto _ : state) outtextxy(533, 100, "== Change Set ==");
}
BENCHMARK(BM_outtextxy);

}  // namespace

BENCHMARK_MAIN();
