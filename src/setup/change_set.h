// The Change Set screen: the start position and the options, with the board
// editor and the Miscellany screen behind it.
#pragma once

void change_set_menu();
void change_set_screen();
