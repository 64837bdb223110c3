#include "core/notation.h"

int16_t kibo_style = 1;
