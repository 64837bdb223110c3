// The load browser: the mask prompt, the ring of the files found under the
// mask (in the directory search's order) and its pages of ten names, which
// overlap by one. The mask and the place of the file loaded last are kept
// for the rest of the run.
#pragma once
#include <cstdint>

constexpr int16_t LOAD_MASK_SIZE = 40;  // 39 characters and the terminator
extern char load_mask[LOAD_MASK_SIZE];  // "*.GAM" at start
// Place in the list (1 = the first file found) of the file loaded last; 0
// for none, and again 0 when a different mask is typed.
extern int16_t last_loaded_index;

// One found file; the entries form a ring through a head whose name is empty.
struct FileEntry {
  char name[13];
  FileEntry* prev;
  FileEntry* next;
};

// The mask prompt and the list. When the player picks a file: its full path
// in path (80 bytes), its place in index, and the ring is returned (the
// caller frees it with free_file_list after reading the file). Null when the
// player left with Esc or no file matched; the ring is freed then.
FileEntry* browse_game_files(char* path, int16_t& index);
// Frees every entry of the ring that holds entry, the head included.
void free_file_list(FileEntry* entry);
