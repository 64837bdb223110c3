// The cost of one window present with SDL's software renderer (a machine
// without a GPU), on SDL's dummy video driver: the frame uploaded and drawn
// to the window by the two steps of window_scale.h. The sizes where the
// picture is the frame enlarged by whole factors take one nearest-neighbour
// copy and stand as the reference; the others add the smooth step.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "../tests/platform/graph_fixture.h"
#include "platform/backend.h"
#include "platform/graph.h"
#include "platform/sdl/sdl_backend.h"

namespace {

Backend* window() {
  static Backend* made = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    Backend* b = make_sdl_backend();
    set_backend(b);
    return b;
  }();
  return made;
}

// Arguments: driver, mode, window width and height.
void BM_present(benchmark::State& state) {
  Backend* b = window();
  open_graph_mode(int16_t(state.range(0)), int16_t(state.range(1)));
  setfillstyle(SOLID_FILL, 6);
  bar(0, 0, getmaxx(), getmaxy());
  std::vector<uint32_t> pixels;
  if (!sdl_window_snapshot(int(state.range(2)), int(state.range(3)), &pixels)) {
    state.SkipWithError("no window");
    return;
  }
  int16_t x = 0;
  for (auto _ : state) {
    putpixel(x, 10, int16_t(x & 15));  // a changed frame is presented
    b->present();
    x = int16_t((x + 1) % 600);
  }
  closegraph();
}
BENCHMARK(BM_present)
    ->Args({VGA, VGAHI, 1280, 960})    // whole: 2×2
    ->Args({VGA, VGAHI, 1000, 750})    // 1×1, then smoothly
    ->Args({VGA, VGAHI, 1400, 1050})   // 2×2, then smoothly
    ->Args({EGA, EGAHI, 1280, 960})    // 2×2, then smoothly
    ->Args({EGA, EGAHI, 1000, 750})    // 1×2, then smoothly
    ->Args({CGA, CGAC0, 1280, 960})    // 4×4, then smoothly
    ->Args({CGA, CGAC0, 1280, 800})    // 3×4, then smoothly, between bars
    ->Args({CGA, CGAC0, 1600, 1200})   // whole: 5×6
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
