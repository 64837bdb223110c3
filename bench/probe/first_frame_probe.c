/* LD_PRELOAD probe: prints, on the first SDL_RenderPresent, the milliseconds
   since the moment in FIRST_FRAME_T0_NS (nanoseconds, CLOCK_REALTIME). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void SDL_RenderPresent(void* renderer) {
  static int done = 0;
  static void (*real)(void*) = 0;
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  if (!done) {
    done = 1;
    const char* t0 = getenv("FIRST_FRAME_T0_NS");
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    double now = ts.tv_sec * 1e9 + ts.tv_nsec;
    if (t0) fprintf(stderr, "first frame presented after %.1f ms\n", (now - atof(t0)) / 1e6);
  }
}
