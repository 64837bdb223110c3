#include "setup/change_set.h"

// Placeholder until the Change Set screen is built.
void change_set_menu() {}
void change_set_screen() {}
