// Printing and export of the record (the kibo): the Prt Kibo menu, and the
// writer of the start and closing diagrams and the move list to the printer
// (the spool file behind "prn") or a text file (".kbo"), with the pieces in
// Roman letters or in Hangul/Hanja in Johab or KS code, and the diagram
// lines in ASCII or code-page-437 box drawing. Lines end in CR LF.
#pragma once
#include <cstdint>
#include <string>

constexpr int16_t PRINT_TO_PRINTER = 0, PRINT_TO_FILE = 1;
constexpr int16_t LETTERS_ROMAN = 0, LETTERS_JOHAB = 1, LETTERS_KS = 2;
constexpr int16_t DIAGRAM_TEXT = 0, DIAGRAM_BOX = 1;
constexpr int16_t PRINT_ALL = 0, PRINT_KIBO = 1, PRINT_BOARD = 2;

// Main menu "Print Game".
void print_menu();
// Opens the destination (asking for a file name) and writes what was chosen.
void print_record(int16_t destination, int16_t letters, int16_t diagram, int16_t what);
// The text print_record writes, with "\n" line ends (the destination gets CR LF).
std::string record_text(int16_t letters, int16_t diagram, int16_t what);
