// Slides a piece six columns in the real SDL window and notes, at every
// SDL_RenderPresent, how many pixels of the screen differ from the board with
// the piece taken off: 0 means a frame went to the window without the piece.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/sdl/sdl_backend.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace {
std::vector<uint8_t> board_without_piece;
bool sliding = false;
struct Present {
  uint64_t ms;
  int differing;
};
std::vector<Present> presents;
}  // namespace

// The program's own calls to SDL_RenderPresent come here first.
extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  static void (*real)(SDL_Renderer*) = nullptr;
  if (!real) real = reinterpret_cast<void (*)(SDL_Renderer*)>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  real(renderer);
  if (!sliding) return;
  const GraphFrame& f = graph_frame();
  int n = 0;
  for (size_t i = 0; i < board_without_piece.size(); ++i) n += f.pixels[i] != board_without_piece[i];
  presents.push_back({SDL_GetTicks64(), n});
}

int main(int argc, char** argv) {
  set_backend(make_sdl_backend());
  start_graphics(argc > 1 ? argv[1] : "VGA");
  set_default_settings();
  record_init();
  slide = 1;
  std::memset(&live_board, 0, sizeof live_board);
  set_cell(1, 2, MA);
  draw_initial_screen();
  draw_square(1, 2, 0);
  const GraphFrame& f = graph_frame();
  board_without_piece.assign(f.pixels, f.pixels + static_cast<size_t>(f.width) * f.height);
  draw_square(1, 2, MA);
  delay(200);

  sliding = true;
  const uint64_t t0 = SDL_GetTicks64();
  move_piece_on_screen(1, 2, 7, 2);
  const uint64_t t1 = SDL_GetTicks64();
  sliding = false;

  int without = 0;
  for (const Present& p : presents) without += p.differing == 0;
  std::printf("slide of %d frames took %llu ms; %zu presents, %d of them without the piece\n",
              (column_x(7) - column_x(1)) / 4 - 1, static_cast<unsigned long long>(t1 - t0), presents.size(),
              without);
  for (size_t i = 0; i < presents.size() && i < 8; ++i)
    std::printf("  present at +%llu ms: %d pixels differ from the board without the piece\n",
                static_cast<unsigned long long>(presents[i].ms - t0), presents[i].differing);
  dos_exit(0);
}
