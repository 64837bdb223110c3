// The Miscellany screen behind "Miscellaneous": sound, slide, square
// numbering, path marks, the side that moves first and who plays each side,
// each changed in memory at once.
#pragma once

// Runs the screen until "Quit" (q or Esc); the caller redraws its own menu.
void miscellany_screen();
