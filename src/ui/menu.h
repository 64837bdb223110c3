// The menu widget: a vertical list of items in the lower side panel and an
// exclusive-or frame moved over it with the arrow keys. Enter or Space give
// the item's index; any other key ends the choice and is handed back.
#pragma once
#include <cstdint>

// Draws count item texts (const char*) on consecutive rows from first_row,
// column 1 (an int: the last named argument before "..." must not be promoted).
void draw_menu(int16_t count, int first_row, ...);
// The item a result of choose_menu_item stands for: the index itself, the
// item of its letter (letters[i] for item i), the last item for Esc; -1 for
// any other key.
int16_t item_of_menu_key(int16_t value, int16_t count, const char* letters);
// Index of the chosen item, or the key value (as read_key gives it) that
// ended the choice. current is the item the frame starts on.
int16_t choose_menu_item(int16_t count, int16_t first_row, int16_t current);
