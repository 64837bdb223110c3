// The PGN and .gib readers on text as other programs write it, and every
// kind of bad input, each refused with a message naming the game, the move
// and what is wrong.
#include <string>
#include <vector>

#include "kibo/gib.h"
#include "kibo/pgn.h"
#include "kibo_fixture.h"

namespace {
std::string cp949(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(utf8_to_cp949(utf8, out));
  return out;
}

std::string uci_of(const KiboMove& m) { return square_name(m.from_col, m.from_row) + square_name(m.to_col, m.to_row); }

std::string uci_line(const KiboGame& g) {
  std::string out;
  for (const KiboMove& m : g.moves) {
    if (!out.empty()) out += ' ';
    out += uci_of(m);
  }
  return out;
}

std::string error_of(const std::string& text, bool gib) {
  try {
    if (gib)
      read_gib(text);
    else
      read_pgn(text);
  } catch (const KiboError& e) {
    return e.what();
  }
  return "(accepted)";
}
}  // namespace

using Readers = KiboTest;

TEST_F(Readers, PgnAsOtherProgramsWriteIt) {
  // Two games; comments, ; lines, NAGs, nested variations, move numbers
  // with . and ..., N and B for horse and elephant, marks after moves, a
  // game without FEN (the standard start) and one with HAN to move first.
  const std::string text =
      "[Event \"Casual game\"]\n[Site \"https://example.org/abc\"]\n[Date \"2024.03.01\"]\n[Round \"-\"]\n"
      "[White \"kim\"]\n[Black \"lee\"]\n[Result \"*\"]\n[Variant \"Janggi\"]\n\n"
      "1. Hc3 {develops} Nc8 2. Pab4!? $1 (2. Ra2 (2. Ra3 Ra8) Ra9) 2... Ng8 ; the other horse\n"
      "3. Ce3?! *\n\n"
      "[Event \"second\"]\n[White \"a \\\"quoted\\\" name\"]\n"
      "[FEN \"rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR b - - 0 1\"]\n[SetUp \"1\"]\n\n"
      "1... Ke9 2. Pe5 Pe6 3. Pxe6 1-0\n";
  const std::vector<KiboGame> games = read_pgn(text);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(uci_line(games[0]), "b1c3 b10c8 a4b4 h10g8 b3e3");
  EXPECT_EQ(games[0].first_side, CHO);
  EXPECT_EQ(*games[0].tag("White"), "kim");
  EXPECT_EQ(games[1].first_side, HAN);
  EXPECT_EQ(uci_line(games[1]), "e9e9 e4e5 e7e6 e5e6");
  EXPECT_EQ(games[1].moves[0].from_col + games[1].moves[0].from_row, 4 + 8);  // HAN's first pass, on its king
  EXPECT_EQ(games[1].moves[3].flags, 9);                                      // took a HAN soldier
  EXPECT_EQ(*games[1].tag("White"), "a \"quoted\" name");
  EXPECT_EQ(*games[1].tag("Result"), "1-0");
}

TEST_F(Readers, GibAsKoreanProgramsWriteIt) {
  // CRLF and LF lines, a comment, stray 0x1A and 0xFF bytes, <0> tokens, a
  // check and a capture, the other names of the formation tags, a result
  // by its Hanja, two games separated by a blank line.
  const std::string first = cp949(
      "[대회명 \"제1회 장기대회\"]\r\n[대국일자 \"2016-12-06\"]\r\n[초대국자 \"김철수\"]\r\n[한대국자 \"박영희\"]\r\n"
      "[초차림 \"상마상마\"]\r\n[한차림 \"마상상마\"]\r\n[총수 \"6\"]\r\n[대국결과 \"楚 완승\"]\r\n\r\n"
      "1. 71졸72 2. 49병48 {좋은 수}\r\n3. 08마87 <0> 4. 18마37 5. 한수쉼 6. 41병51\r\n");
  const std::string second = cp949(
      "[초포진 \"마상마상\"]\n[한포진 \"마상마상\"]\n\n"
      "1. 75졸65 2. 45병55 3. 65졸55병 4. 14사15\n");
  const std::vector<KiboGame> games = read_gib(first + "\x1a\xff\r\n\r\n" + second + "\x1a");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(uci_line(games[0]), "a4b4 i7h7 h1g3 h10g8 a1a1 a7a6");
  EXPECT_EQ(*games[0].tag("Event"), "제1회 장기대회");
  EXPECT_EQ(*games[0].tag("Date"), "2016.12.06");
  EXPECT_EQ(*games[0].tag("White"), "김철수");
  EXPECT_EQ(*games[0].tag("Result"), "1-0");
  EXPECT_EQ(uci_line(games[1]), "e4e5 e7e6 e5e6 d10e10");
  EXPECT_EQ(games[1].moves[2].flags, 9);
}

TEST_F(Readers, GibCheckMarkAndFormationOnTheBoard) {
  // The moves of a Fairy-Stockfish game, its janggi notation put into .gib
  // words; 장군 after the checking move.
  const std::vector<KiboGame> games = read_gib(
      cp949("[초차림 \"마상상마\"]\n[한차림 \"상마상마\"]\n\n"
            "1. 75졸74 2. 12상44 3. 95장84 4. 25장36 5. 06사96 6. 45병46\n7. 82포86장군\n"));
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(uci_line(games[0]), "e4d4 b10d7 e2d3 e9f8 f1f2 e7f7 b3f3");
  EXPECT_EQ(games[0].moves.back().flags, 16);
  EXPECT_EQ(games[0].start.cells[cell_index(1, 0)], MA);
  EXPECT_EQ(games[0].start.cells[cell_index(2, 0)], SANG);
  EXPECT_EQ(games[0].start.cells[cell_index(6, 0)], SANG);
  EXPECT_EQ(games[0].start.cells[cell_index(1, 9)], HAN + SANG);
}

TEST_F(Readers, BadInputNamesTheGameTheMoveAndTheFault) {
  const std::string std_tags = "[Variant \"Janggi\"]\n\n";
  struct Case {
    const char* what;
    std::string text;
    bool gib;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"illegal move", std_tags + "1. Hc3 Rxa1 *", false, "game 1, move 1... Rxa1: not a legal move"},
      {"second game", std_tags + "1. Hc3 *\n\n" + std_tags + "1. Hc3 Hc8 2. Ka5 *", false,
       "game 2, move 2. Ka5: not a legal move"},
      {"not a move", std_tags + "1. Zz9 *", false, "game 1, move 1. Zz9: not a move"},
      {"ambiguous", "[FEN \"4k4/9/9/9/9/9/9/9/4K4/R7R w\"]\n1. Re1 *", false,
       "game 1, move 1. Re1: ambiguous"},
      {"own king left attacked", "[FEN \"4k4/9/9/9/9/9/9/9/4K4/4r4 w\"]\n1. Kd2 Rd1 2. Kd3 Kf10 *", false,
       "game 1, move 2. Kd3: not a legal move: it leaves its own king attacked"},
      {"after a lost game", "[FEN \"4k4/9/9/9/9/9/9/9/4K4/4r4 w\"]\n1. Ke2 Kf10 *", false,
       "game 1, move 1. Ke2: not a legal move: it leaves its own king attacked"},
      {"comment never closed", std_tags + "1. Hc3\n{open", false, "game 1, line 4: a comment { is never closed"},
      {"variation never closed", std_tags + "1. Hc3 (1. Ra2", false, "game 1, line 3: a variation ( is never closed"},
      {"tag not closed", "[Event \"x\n1. Hc3", false, "game 1, line 1: the tag Event is not closed"},
      {"bad FEN", "[FEN \"rnba1abnr/4k4 w\"]\n1. Hc3", false, "game 1: not a position"},
      {"another variant", "[Variant \"xiangqi\"]\n1. Hc3", false, "game 1: not a janggi game"},
      {"Go record", "\\HS\\[GAMEBLACKNAME=x]\\HE\n", true, "not a janggi record"},
      {"not EUC-KR", "[초차림 \"\x81\"]", true, "not EUC-KR"},
      {"wrong piece name", cp949("1. 71마72"), true, "game 1, move 1. 71마72: the piece on 71 is 졸, not 마"},
      {"capture not named", cp949("1. 71졸61 2. 41병51 3. 61졸51"), true, "which the record does not say"},
      {"wrong capture named", cp949("1. 71졸61 2. 41병51 3. 61졸51차"), true, "the piece on 51 is 병, not 차"},
      {"empty from square", cp949("1. 72졸62"), true, "game 1, move 1. 72졸62: no piece on 72"},
      {"other side's piece", cp949("1. 71졸61 2. 61졸51"), true, "a CHO piece: it is HAN's turn"},
      {"no such formation", cp949("[초차림 \"마마상상\"]\n1. 71졸72"), true, "not a formation"},
      {"gib move to its own square", cp949("1. 71졸71"), true, "game 1, move 1. 71졸71: not a move"},
      {"gib illegal", cp949("1. 71졸51"), true, "game 1, move 1. 71졸51: not a legal move"},
      // A comment that never closes would hide the rest of the game.
      {"gib comment never closed", cp949("[총수 \"4\"]\r\n\r\n1. 71졸72 {좋은 수\r\n2. 41병42 3. 72졸62 4. 42병52\r\n"),
       true, "line 3: a comment { is never closed"},
      {"gib total not the moves", cp949("[총수 \"30\"]\n\n1. 71졸72 2. 41병42\n"), true,
       "game 1: [총수 \"30\"] says 30 moves, but the record holds 2"},
      {"gib tag line counted past a comment", cp949("{여러\n줄}\n[대회명 x]\n"), true, "game 1, line 3: a tag that is not"},
      // Positions no game is played from.
      {"FEN without a HAN king", "[FEN \"9/9/9/9/9/9/9/9/4K4/9 w\"]\n*", false, "HAN has no king"},
      {"FEN with two CHO kings", "[FEN \"4k4/9/9/9/9/9/9/9/3KK4/9 w\"]\n*", false, "CHO has 2 kings"},
  };
  for (const Case& c : cases) {
    reset_board_state();
    const std::string message = error_of(c.text, c.gib);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

TEST_F(Readers, BadGameFilesAreRefusedByPly) {
  KiboGame game = random_game(factory_board, CHO, 3, 12);
  std::vector<uint8_t> good = game_file_of(game);
  const size_t moves = 25 + 1 + 90 + 2;
  auto refused = [&](std::vector<uint8_t> bytes) {
    try {
      game_from_game_file(bytes.data(), bytes.size());
    } catch (const KiboError& e) {
      return std::string(e.what());
    }
    return std::string("(accepted)");
  };
  std::vector<uint8_t> b = good;
  b[moves + 3 * 4 + 2] ^= 0x10;  // move 5's check mark
  {
    // Load Game takes a wrong check mark (it changes no position): the
    // game is read, the mark corrected, and a warning says so.
    std::vector<std::string> warnings;
    const KiboGame loaded = game_from_game_file(b.data(), b.size(), &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("game 1, move 5 (", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("the recorded check mark is not what the move does"), std::string::npos);
    EXPECT_EQ(game_file_of(loaded), good);
  }
  b = good;
  b[moves + 3 * 2 + 2] = static_cast<uint8_t>((b[moves + 3 * 2 + 2] & 0x10) | 6);  // move 3 "took a chariot"
  EXPECT_NE(refused(b).find("move 3 ("), std::string::npos) << refused(b);
  b = good;
  // HAN's move first, so replay has HAN move first, then CHO's: move 3 is
  // CHO's second in a row.
  std::swap(b[moves], b[moves + 3]);
  std::swap(b[moves + 1], b[moves + 4]);
  std::swap(b[moves + 2], b[moves + 5]);
  EXPECT_NE(refused(b).find("move 3 ("), std::string::npos) << refused(b);
  EXPECT_NE(refused(b).find("it is HAN's turn"), std::string::npos) << refused(b);
  b = good;
  b[b.size() - 1] = 1;  // a soldier in the closing position
  EXPECT_NE(refused(b).find("closing position"), std::string::npos) << refused(b);
  b = good;
  b.resize(100);
  EXPECT_EQ(refused(b), "not a game file");
}
