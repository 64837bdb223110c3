// Built only by the test Layers.UpwardIncludeFailsToBuild: a screen-layer
// file that reaches up into the program's flows must not compile.
#include "game/start.h"

int reaches_up() { return 0; }
