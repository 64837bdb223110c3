/*
 * Prompts for a mask, collects the matching files into a ring and pages through it until a file is
 * picked or the player leaves. The head of the ring is an entry without a file that marks both
 * ends: head->next is the first file, and meeting head again is the end of the list.
 * last_loaded_index decides which page comes up first and goes back to 0 here when the mask
 * changes. A pick hands the ring to the caller, while the other two exits free it here.
 */
#include "records/load_browser.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/pointer_map.h"

char load_mask[LOAD_MASK_SIZE] = "*.GAM";
int16_t last_loaded_index = 0;

namespace {
constexpr int16_t PAGE_SIZE = 10;
constexpr int16_t TOP_ROW = 12;

// ASCII letters compare without regard to case. The loop stops where the shorter text ends, so the
// last test holds only when both end together: "*.GA" and "*.GAM" differ.
bool same_text(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const int x = *a >= 'a' && *a <= 'z' ? *a - 32 : *a;
    const int y = *b >= 'a' && *b <= 'z' ? *b - 32 : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

FileEntry* new_entry(const char* name) {
  FileEntry* e = static_cast<FileEntry*>(std::malloc(sizeof(FileEntry)));
  if (!e) out_of_memory();
  std::strncpy(e->name, name, sizeof e->name - 1);
  e->name[sizeof e->name - 1] = 0;
  // A new entry is a ring of one; append_entry and free_file_list both rely on the links never
  // being null.
  e->prev = e->next = e;
  return e;
}

// Links e in before head, at the end of the ring.
void append_entry(FileEntry* head, FileEntry* e) {
  e->next = head;
  e->prev = head->prev;
  head->prev->next = e;
  head->prev = e;
}
}  // namespace

void free_file_list(FileEntry* entry) {
  // Unlinks and frees entries going backwards until one is left that points to itself. That one is
  // freed last, so a ring of the head alone works too.
  while (entry->next != entry) {
    FileEntry* before = entry->prev;
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    std::free(entry);
    entry = before;
  }
  std::free(entry);
}

FileEntry* browse_game_files(char* path, int16_t& index) {
  clear_panel('d');
  show_text('W', 11, 1, "== Load Game ==");
  show_text('w', TOP_ROW, 1, "Mask ");
  show_text('W', TOP_ROW, 6, "%s", load_mask);
  {
    const PointerScope mask(typed_text());
    dos_wait_for_key();
    clear_text_row(TOP_ROW, 6);
    char typed[LOAD_MASK_SIZE];
    std::strcpy(typed, load_mask);
    if (read_line(TOP_ROW, 6, LOAD_MASK_SIZE - 1, typed) > 0 && !same_text(typed, load_mask)) {
      std::strcpy(load_mask, typed);
      last_loaded_index = 0;
    }
  }

  char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT], search_path[MAXPATH];
  fnsplit(load_mask, drive, dir, name, ext);
  fnmerge(search_path, drive, dir, name[0] ? name : "*", ext[0] ? ext : ".GAM");

  FileEntry* head = new_entry("");
  FileEntry* first_shown = nullptr;
  int16_t count = 0;
  ffblk found;
  for (int16_t r = findfirst(search_path, &found, 0); r == 0; r = findnext(&found)) {
    append_entry(head, new_entry(found.ff_name));
    // The count is raised before the test, so a last_loaded_index of 0 matches no file. A place
    // beyond the end of the list leaves first_shown null, and the first file is used.
    if (++count == last_loaded_index) first_shown = head->prev;
  }
  if (count == 0) {
    show_text('n', TOP_ROW, 1, "%s", search_path);
    show_text('n', TOP_ROW + 1, 1, "File not find.");
    show_text('n', TOP_ROW + 2, 1, "Any key -> Main");
    free_file_list(head);
    wait_console_key();
    return nullptr;
  }
  if (!first_shown) first_shown = head->next;
  // The place in the list of the page's first entry.
  int16_t first_place = 1;
  for (const FileEntry* e = head->next; e != first_shown; e = e->next) ++first_place;

  int16_t highlighted = 1;
  const PointerScope pages(list_of_pages());
  for (;;) {
    clear_panel('d');
    show_text('W', 11, 1, "== Load Game ==");
    show_text('W', TOP_ROW, 1, first_shown == head->next ? "  Top of file  " : "  Before page  ");
    int16_t k = 0;
    const FileEntry* e = first_shown;
    for (; k < PAGE_SIZE && e != head; ++k, e = e->next)
      show_text('w', static_cast<int16_t>(TOP_ROW + 1 + k), 2, "%s", e->name);
    const bool at_end = e == head;
    show_text('W', static_cast<int16_t>(TOP_ROW + 1 + k), 1, at_end ? "  End of file  " : "  Next  page   ");

    if (highlighted > k + 1) highlighted = static_cast<int16_t>(k + 1);
    // Item 0 is the row above the names, 1 to k are the names and k + 1 is the row below them.
    int16_t result = choose_menu_item(static_cast<int16_t>(k + 2), TOP_ROW, highlighted);
    if (result < 0 || (result > k + 1 && result != KEY_ESC)) result = 0;
    if (result == KEY_ESC) {
      free_file_list(head);
      return nullptr;
    }
    highlighted = result;
    if (result == 0) {
      for (int16_t i = 0; i < PAGE_SIZE - 1 && first_shown != head->next; ++i) {
        first_shown = first_shown->prev;
        --first_place;
      }
    } else if (result == k + 1) {
      if (!at_end) {
        // Not being at the end means at least eleven files from first_shown on, so nine steps
        // cannot reach head. From place 1 the page moves to place 10, the last name of the old
        // page.
        for (int16_t i = 0; i < PAGE_SIZE - 1; ++i) first_shown = first_shown->next;
        first_place = static_cast<int16_t>(first_place + PAGE_SIZE - 1);
      }
    } else {
      const FileEntry* chosen = first_shown;
      for (int16_t i = 1; i < result; ++i) chosen = chosen->next;
      std::strcpy(path, drive);
      std::strcat(path, dir);
      std::strcat(path, chosen->name);
      // On a page that starts at place 10, item 3 is file 12.
      index = static_cast<int16_t>(first_place + result - 1);
      return head;
    }
  }
}
