/*
 * Turns the record into text and sends it to the printer or to a file. print_menu holds the
 * options and calls print_record, which settles the destination first, then has record_text build
 * the whole text in memory and with_crlf convert its line ends before any of it is written. The
 * diagrams come from setup_board and live_board, the moves from the record up to record_current.
 * kibo_style, a setting shared with the board on screen, decides how rows and columns are
 * numbered.
 */
#include "records/print_record.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "platform/dos.h"
#include "records/file_names.h"
#include "ui/board_view.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"

namespace {
constexpr int16_t NAME_LENGTH = 79;

// Two bytes per piece code, by letter set.
constexpr char PIECE_LABELS[3][16][3] = {
    {"  ", "zl", "sa", "sn", "ma", "po", "ch", "CK", "  ", "ZL", "SA", "SN", "MA", "PO", "CH", "HK"},
    {"  ", "\xB9\xA9", "\xAC\x61", "\xAC\x77", "\xA0\x61", "\xCD\xA1", "\xC0\x61", "\xC1\xA1", "  ", "\xE9\x42",
     "\xEA\x5D", "\xEA\xDA", "\xE7\x39", "\xF7\x60", "\xF4\xB3", "\xF7\xD3"},
    {"  ", "\xC1\xB9", "\xBB\xE7", "\xBB\xF3", "\xB8\xB6", "\xC6\xF7", "\xC2\xF7", "\xC3\xCA", "  ", "\xDC\xB2",
     "\xDE\xCD", "\xDF\xDA", "\xD8\xA9", "\xF8\xD0", "\xF3\xB3", "\xF9\xD3"},
};

// One line per board row, 27 characters each.
constexpr const char* DIAGRAM_LINES[2][10] = {
    {
        "+--+--+--+--+--+--+--+--+  ",
        "|--+--+--+--X--+--+--+--|  ",
        "|--*--+--+--+--+--+--*--|  ",
        "*--+--*--+--*--+--*--+--*  ",
        "|--+--+--+--+--+--+--+--|  ",
        "|--+--+--+--+--+--+--+--|  ",
        "*--+--*--+--*--+--*--+--*  ",
        "|--*--+--+--+--+--+--*--|  ",
        "|--+--+--+--X--+--+--+--|  ",
        "+--+--+--+--+--+--+--+--+  ",
    },
    {
        "\xC9\xCD\xCD\xD1\xCD\xCD\xD1\xCD\xCD\xD1\xCD\xCD\xD1\xCD\xCD\xD1\xCD\xCD\xD1\xCD\xCD\xD1\xCD\xCD\xBB  ",
        "\xC7\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4X\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xB6  ",
        "\xC7\xC4\xC4*\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xB6  ",
        "*\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xC5\xC4\xC4*  ",
        "\xC7\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xB6  ",
        "\xC7\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xB6  ",
        "*\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xC5\xC4\xC4*  ",
        "\xC7\xC4\xC4*\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4*\xC4\xC4\xB6  ",
        "\xC7\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4X\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xC5\xC4\xC4\xB6  ",
        "\xC8\xCD\xCD\xCF\xCD\xCD\xCF\xCD\xCD\xCF\xCD\xCD\xCF\xCD\xCD\xCF\xCD\xCD\xCF\xCD\xCD\xCF\xCD\xCD\xBC  ",
    },
};
// Nine points of three bytes each; a piece covers the first two bytes of its point and leaves the
// third.
constexpr int DIAGRAM_LINE_LENGTH = 27;

// All three are six characters long, so a new text covers the whole of the one shown before.
constexpr const char* LETTER_TEXT[3] = {"Roman ", "Hangul", "KScode"};

void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string& out, const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the full text would have had, so the count is capped at the 63
  // characters the buffer can hold. The longest text made here, a diagram row, takes 30.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) out.append(text, static_cast<size_t>(n < static_cast<int>(sizeof text) ? n : sizeof text - 1));
}

void append_diagram(std::string& out, const Board& board, int16_t letters, int16_t diagram) {
  for (int16_t row = 0; row < BOARD_ROWS; ++row) {
    char line[DIAGRAM_LINE_LENGTH + 1];
    // Copies 28 bytes, the 27 characters and the terminator, so every line in DIAGRAM_LINES must
    // have exactly this length.
    std::memcpy(line, DIAGRAM_LINES[diagram][row], sizeof line);
    for (int16_t col = 0; col < BOARD_COLS; ++col) {
      const PieceCode code = board.cells[cell_index(col, row)];
      if (code == 0) continue;
      const char* label = PIECE_LABELS[letters][code & 15];
      // A piece in column 4 goes into bytes 12 and 13.
      line[3 * col] = label[0];
      line[3 * col + 1] = label[1];
    }
    // Style 0 numbers the rows 0 to 9, the other styles 1 to 9 and then 0, so the number stays one
    // digit wide and the rows stay in line.
    append_format(out, "%d %s\n", kibo_style == 0 ? row : (row + 1) % 10, line);
  }
  // This space and the one that opens each column label put the digits under the first byte of
  // each point. Style 1 writes the columns as 10 to 90. The line is left open for the caller to
  // end.
  out += " ";
  for (int16_t col = 0; col < BOARD_COLS; ++col)
    append_format(out, " %d%c", kibo_style == 0 ? col : col + 1, kibo_style == 1 ? '0' : ' ');
}

// The number as "%d" writes it.
void append_number(std::string& out, int value) {
  // Enough for the longest 32-bit value, -2147483648, which takes eleven characters.
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_move_list(std::string& out) {
  out += "--------- Game Data -------\n";
  // record_current carries the number of the next move, so the list holds moves 1 to n_next - 1
  // and leaves out moves after the current node.
  const int16_t n_next = record_current->number;
  if (n_next > 1) out.reserve(out.size() + 18 * static_cast<size_t>(n_next) + 64);
  // One walk along the record from its first move to the current node.
  const MoveNode* node = record_first;
  for (int16_t n = 1; n < n_next; ++n, node = node->next) {
    int16_t fc, fr, tc, tr, flags;
    record_unpack(node, fc, fr, tc, tr, flags);
    // "%s%d : P A S S " or "%s%d : %d%d %c %d%d%c", put together by hand:
    // formatting each move through printf took most of a long print.
    if (n < 10) out += ' ';
    append_number(out, n);
    // A pass is stored as a move onto its own square. Its text is eleven characters, as wide as a
    // move between two squares of two digits, which keeps the second move of a line in its column.
    if (fc == tc && fr == tr) {
      out += " : P A S S ";
    } else {
      out += " : ";
      append_number(out, notation_first(fc, fr));
      append_number(out, notation_second(fc, fr));
      // The low four bits of flags hold the code of the captured piece and the rest the check
      // mark: 19 is 16 + 3, a capture of piece 3 with check, written with both * and +.
      out += flags % 16 != 0 ? " * " : " - ";
      append_number(out, notation_first(tc, tr));
      append_number(out, notation_second(tc, tr));
      out += flags / 16 != 0 ? '+' : ' ';
    }
    out += n % 2 == 1 ? "  " : "\n";
  }
  // An even n_next means the last move was odd and left its line open: with 4, move 3 still needs
  // a line end. With 1 there are no moves and nothing to close.
  if (n_next % 2 == 0) out += "\n";
  out += "----- End of Game Data ----\n\n";
}

// The text with every "\n" as CR LF.
std::string with_crlf(const std::string& text) {
  // The text must come with bare "\n" ends; a CR LF already in it would get a second CR.
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void show_print_options(int16_t destination, int16_t letters, int16_t diagram) {
  // These rows are those of items 3 to 6 in print_menu, whose first item stands on row 13, so the
  // two must be moved together.
  show_text('w', 16, 12, "%s", kibo_style_text(kibo_style));
  show_text('w', 17, 8, "%s", destination == PRINT_TO_PRINTER ? "PRN " : "FILE");
  show_text('w', 18, 8, "%s", LETTER_TEXT[letters]);
  show_text('w', 19, 8, "%s", diagram == DIAGRAM_BOX ? "GRAP" : "TEXT");
}
}  // namespace

std::string record_text(int16_t letters, int16_t diagram, int16_t what) {
  std::string out;
  if (what == PRINT_ALL) {
    append_diagram(out, setup_board, letters, diagram);
    // The first line end closes the column numbers that append_diagram leaves open, the second
    // makes an empty line.
    out += "\n\n";
  }
  if (what == PRINT_ALL || what == PRINT_KIBO) append_move_list(out);
  if (what == PRINT_ALL || what == PRINT_BOARD) {
    append_diagram(out, live_board, letters, diagram);
    out += "\n";
  }
  return out;
}

void print_record(int16_t destination, int16_t letters, int16_t diagram, int16_t what) {
  char path[MAXPATH];
  if (destination == PRINT_TO_PRINTER) {
    // The printer stream gets the character-set command first.
    if (FILE* printer = dos_fopen("prn", "wb")) {
      std::fputs(letters == LETTERS_ROMAN ? "\x1B\x40" : "\x1B\x68", printer);
      dos_fclose(printer);
    }
  } else {
    show_text('n', 12, 1, "file : ");
    char typed[NAME_LENGTH + 1] = "";
    // An empty name cancels the export without a message.
    if (read_line(12, 8, NAME_LENGTH, typed) == 0) return;
    char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
    fnsplit(typed, drive, dir, name, ext);
    // A device name, whatever its extension, and anything on disk that is
    // no ordinary file (a folder, a device, a pipe) is no place for a record.
    fnmerge(path, drive, dir, name, ext[0] ? ext : ".kbo");
    if (is_device_name(name) || names_other_than_file(path)) {
      show_message(2, "Invalid direction !");
      return;
    }
    // Opened only to learn whether the file exists; any answer but y then leaves it as it is.
    const int16_t existing = dos_open_read(path);
    if (existing >= 0) {
      dos_close(existing);
      if (show_message(2, "OvreWrite ?(Y/N)") != 'y') return;
    }
  }
  const std::string text = with_crlf(record_text(letters, diagram, what));
  if (destination == PRINT_TO_FILE) {
    // Written beside and then put in place, as a saved game is: a full disk
    // leaves the old file whole and says so.
    if (!dos_replace_file(path, nullptr, text.data(), text.size())) show_message(3, "Can't Open !");
    return;
  }
  // Binary mode, because with_crlf has already put in the CRs.
  FILE* f = dos_fopen("prn", "wb");
  if (!f) {
    show_message(3, "Can't Open !");
    return;
  }
  std::fwrite(text.data(), 1, text.size(), f);
  dos_fclose(f);
}

void print_menu() {
  // The destination, letters and diagram last only as long as this menu. A choice comes back as
  // the item's place or as its letter, the first capital in its name, so each case takes both.
  // Printing ends the menu even when print_record was cancelled.
  int16_t destination = PRINT_TO_PRINTER, letters = LETTERS_ROMAN, diagram = DIAGRAM_TEXT;
  clear_panel('d');
  show_text('W', 11, 1, " == Prt Kibo ==");
  draw_menu(8, 13, "Print All", "kIbo  Only", "Board Only", "KiboType : ", "Dir => ", "Letter ", "bOard ", "Quit");
  int16_t highlighted = 0;
  for (;;) {
    show_print_options(destination, letters, diagram);
    const int16_t choice = choose_menu_item(8, 13, highlighted);
    switch (choice) {
      case 0:
      case 'p':
        print_record(destination, letters, diagram, PRINT_ALL);
        return;
      case 1:
      case 'i':
        print_record(destination, letters, diagram, PRINT_KIBO);
        return;
      case 2:
      case 'b':
        print_record(destination, letters, diagram, PRINT_BOARD);
        return;
      case 3:
      case 'k':
        // The screen uses the same style, so the labels of the board are redrawn at once.
        next_kibo_style();
        draw_coordinate_labels();
        highlighted = 3;
        break;
      case 4:
      case 'd':
        destination = destination == PRINT_TO_PRINTER ? PRINT_TO_FILE : PRINT_TO_PRINTER;
        highlighted = 4;
        break;
      case 5:
      case 'l':
        letters = static_cast<int16_t>((letters + 1) % 3);
        // Box lines go only with Roman letters: choosing Hangul here drops the box, and choosing
        // the box below drops Hangul. The box characters are single bytes in the high range that
        // the two-byte letters also use.
        if (letters != LETTERS_ROMAN) diagram = DIAGRAM_TEXT;
        highlighted = 5;
        break;
      case 6:
      case 'o':
        diagram = diagram == DIAGRAM_BOX ? DIAGRAM_TEXT : DIAGRAM_BOX;
        if (diagram == DIAGRAM_BOX) letters = LETTERS_ROMAN;
        highlighted = 6;
        break;
      case 7:
      case 'q':
      case KEY_ESC:
        return;
      default:
        highlighted = 0;
        break;
    }
  }
}
