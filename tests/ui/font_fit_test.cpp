// Every text the side panel shows fits inside the panel frame, and every
// message box fits on the board, in each layout class.
#include <string>

#include "screen_fixture.h"
#include "ui/input.h"

namespace {
// Checks by measurement that the side panel's texts and the message boxes have room in each
// adapter's layout. Each test opens the adapter named by its parameter, which sets the layout and
// font metrics, then walks a table and compares computed edges with the layout's limits; it reads
// no pixels. The tables are separate copies of the texts, so a string added or lengthened
// elsewhere is covered only once it is entered here too. Checks are non-fatal, so one run reports
// every text that is too wide.
struct PanelText {
  int16_t col;
  const char* text;
};

// Titles, hints, menu items, value texts at their columns, the upper panel
// and the load browser's rows.
const PanelText PANEL_TEXTS[] = {
    // upper panel
    {1, " < MARU V1.0 > "}, {1, "<CHO>"}, {1, "<HAN>"}, {7, "COMPUTER"}, {7, "HUMAN   "}, {1, "TIME"},
    {1, "     - - : - - "}, {1, "     - - : - -"}, {6, "00:00:00"}, {6, "99:59:59"}, {1, "999 "},
    {6, "1 9 * 2 7+"}, {6, "P A S S - "}, {6, "- - : - - "}, {5, " - - : - - "}, {6, "9 0 : - - "},
    {11, " 9 0 "}, {6, " RePlay  "},
    // main menu
    {1, "== Main Menu =="}, {1, "New Game"}, {1, "Continue"}, {1, "RePlay  "}, {1, "cHange Set"},
    {1, "Save Game"}, {1, "Load Game"}, {1, "Print Game"}, {1, "Quit"},
    // playing now
    {1, "=>Playing Now !"}, {1, "  F0 to Menu "}, {1, "Pass"}, {1, "Back Move"}, {1, "Capture View"},
    {1, "Sound "}, {1, "sLide "}, {1, "Kibo  "}, {1, "ViewPath "}, {1, "sTop"}, {12, "On "}, {12, "Off"},
    {12, "COM"}, {12, "NEW"}, {12, "OLD"},
    // replay
    {1, " == RePlay == "}, {1, "Prime Board"}, {1, "Next  Move "}, {1, "Back  Move "}, {1, "Auto  Off  "},
    {1, "Sound      "}, {1, "sLide      "}, {1, "Kibo       "}, {1, "Delay  5 dsec"}, {1, "Final Board"},
    {7, "On "}, {7, "Off"}, {7, "COM"}, {7, "NEW"}, {7, "OLD"}, {7, "_"}, {7, "9_"}, {8, "9_"},
    // change set, pozin change
    {1, "== Change Set =="}, {1, "Miscellaneous"}, {1, "Pozin Change"}, {1, "Rotate Board"},
    {1, "Modify Board"}, {1, "Clear  Board"}, {1, "reTrieve Setup"}, {1, "Factoty Setup"}, {1, "Save Setup"},
    {1, " [ESC,ENT] QUIT"},
    // board editor
    {1, " Del Ins F0 "}, {1, " zol "}, {1, " sa  "}, {1, " sang"}, {1, " ma  "}, {1, " po  "}, {1, " char"},
    {1, " ZOL "}, {1, " SA  "}, {1, " SANG"}, {1, " MA  "}, {1, " PO  "}, {1, " CHAR"}, {8, "*"},
    // miscellany
    {1, "== Miscellany =="}, {1, "Kibo: "}, {1, "View Path"}, {1, "First : "}, {1, "CHO : "}, {1, "HAN : "},
    {11, "On "}, {11, "Off"}, {9, "CHO"}, {9, "HAN"},
    // save and load
    {1, "== Save Game =="}, {1, "Write file name"}, {1, " is :"}, {7, "_"}, {1, "== Load Game =="}, {1, "Mask "},
    {6, "*.GAM"}, {6, "*.gam_"}, {1, "File not find."}, {1, "Any key -> Main"}, {1, "  Top of file  "},
    {1, "  Before page  "}, {1, "  End of file  "}, {1, "  Next  page   "}, {2, "GAME0001.GAM"},
    {2, "ABCDEFGH.GAM"},
    // printing
    {1, " == Prt Kibo =="}, {1, "Print All"}, {1, "kIbo  Only"}, {1, "Board Only"}, {1, "KiboType : "},
    {1, "Dir => "}, {1, "Letter "}, {1, "bOard "}, {8, "PRN "}, {8, "FILE"}, {8, "Roman "}, {8, "Hangul"},
    {8, "KScode"}, {8, "GRAP"}, {8, "TEXT"}, {1, "file : "}, {8, "_"},
};

// The size is handed to message_bounds together with the text, so the same words can fit in one
// size and not in another.
struct BoxText {
  int16_t size;
  const char* text;
};
// Each text has to stand here with the size it is shown in, because the box's bounds are worked
// out from both.
const BoxText BOX_TEXTS[] = {
    {3, "Can't BackMove !"}, {3, "Can't Back Move !"}, {3, "Game End !"},      {3, "Go to Main ?"},
    {3, "Can't RePlay !"},   {3, "Quit to DOS ?"},     {3, "HAN Win !"},       {3, "CHO Win !"},
    {3, "Can't save !"},     {3, "Go to Settings ?"},  {3, "Read Error !"},    {3, "Can't Open !"},
    {3, "Empty Data !"},     {2, "Invalid maru.ini file !"}, {2, "Overwrite ? (Y/N)"}, {2, "Can't open file !"},
    {2, "Invalid game file."}, {2, "Invalid direction !"}, {2, "OvreWrite ?(Y/N)"}, {2, "Not enough memory !"},
};
}  // namespace

// The fixture adds a parameter to ScreenTest, so it inherits WithParamInterface rather than
// TestWithParam, which would bring in a second Test base.
class FontFitTest : public ScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FontFitTest, PanelTextsFitInsideTheFrame) {
  // Must come first: text_x, text_y, textwidth and the layout fields used below depend on the
  // opened adapter.
  open(GetParam());
  // Column plus width gives the first pixel after the text. With panel_right 639, as on EGA, that
  // may be at most 638, so the text's last pixel is at 637 or further left.
  for (const PanelText& t : PANEL_TEXTS)
    EXPECT_LE(text_x(t.col) + textwidth(t.text), layout.panel_right - 1)
        << '"' << t.text << "\" at column " << t.col << ": right edge " << text_x(t.col) + textwidth(t.text)
        << ", panel_right " << layout.panel_right;
  // Rows 1 to 23 lie inside the panels.
  EXPECT_LE(text_y(23) + textheight("H") + 2, layout.board_bottom);
  // Row 10 carries the dividing line, so row 11 must begin below it and row 9 must end above it.
  // The + 2 counts the part of a plain text bar that reaches below the letters.
  EXPECT_GT(text_y(11), layout.panel_split);
  EXPECT_LT(text_y(9) + textheight("H") + 2, layout.panel_split);
}

TEST_P(FontFitTest, MessageBoxesFitOnTheBoard) {
  open(GetParam());
  for (const BoxText& t : BOX_TEXTS) {
    const MessageBounds b = message_bounds(t.size, t.text);
    EXPECT_GE(b.left, layout.board_left) << t.text;
    // The right limit is half a square beyond the last column, not the panel edge. On EGA that is
    // 494 + 57 / 2 = 522, while the panel starts at 529.
    EXPECT_LE(b.right, column_x(8) + layout.square_width / 2) << t.text;
    EXPECT_GE(b.top, layout.board_top) << t.text;
    EXPECT_LE(b.bottom, layout.board_bottom) << t.text;
  }
  // Puts the small font back after the measuring calls, so the text style in force at the end does
  // not depend on the last box measured.
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
}

// The lambda makes the adapter name the test's suffix, so a failure reads .../EGA instead of
// .../3. GoogleTest accepts only unique suffixes of letters, digits and underscores, which binds
// any name added here.
INSTANTIATE_TEST_SUITE_P(LayoutClasses, FontFitTest,
                         ::testing::Values("CGA", "CGALO", "MCGA", "EGA", "HERC", "PC3270", "ATT", "VGA"),
                         [](const auto& info) { return std::string(info.param); });
