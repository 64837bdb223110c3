// The Miscellany screen behind "Miscellaneous": sound, slide, square
// numbering, path marks, the side that moves first and who plays each side,
// each changed in memory at once.
#pragma once

// Runs the screen until "Quit" (q or Esc), then hands the lower panel back
// to the Change Set menu.
void miscellany_screen();
