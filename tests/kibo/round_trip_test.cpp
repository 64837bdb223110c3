// Round trips: a game file through PGN and through .gib gives back the
// same bytes, for games with captures, checks, passes, a losing last move,
// HAN moving first, edited start positions and all sixteen formation pairs;
// and the converter's game file is the one the game itself writes.
#include <string>
#include <vector>

#include "core/record.h"
#include "kibo/gib.h"
#include "kibo/pgn.h"
#include "kibo_fixture.h"
#include "ui/game_state.h"
#include "records/game_file.h"

namespace {
const char* const FORMATIONS[] = {"마상마상", "마상상마", "상마마상", "상마상마"};

struct Start {
  const char* name;
  const char* fen;  // null: a formation pair, by index
};

// Counts of what a set of games holds, so a round trip is known to have
// met each kind of move.
struct Kinds {
  int captures = 0, checks = 0, passes = 0, losing = 0;
  void add(const KiboGame& g) {
    for (const KiboMove& m : g.moves) {
      captures += m.flags % 16 != 0;
      checks += m.flags / 16 != 0;
      passes += m.is_pass();
    }
    losing += g.mover_lost;
  }
};
}  // namespace

using RoundTrip = KiboTest;

TEST_F(RoundTrip, TheConvertersGameFileIsTheOneTheGameWrites) {
  if (!record_first) record_init();
  const KiboGame game = random_game(factory_board, CHO, 7, 120);
  copy_board(setup_board, game.start);
  record_clear();
  for (const KiboMove& m : game.moves)
    record_append(pack_square(m.from_col, m.from_row), pack_square(m.to_col, m.to_row), m.flags);
  copy_board(live_board, game.closing);
  board_holds_game = 1;  // the board stands where the game left it
  EXPECT_EQ(game_file_of(game), game_file_bytes());
  record_clear();
}

TEST_F(RoundTrip, GameFileThroughPgnAndGibGivesTheSameBytes) {
  std::vector<std::pair<std::string, Board>> starts;
  for (int c = 0; c < 4; ++c)
    for (int h = 0; h < 4; ++h) {
      Board b;
      ASSERT_TRUE(formation_board(FORMATIONS[c], FORMATIONS[h], b));
      starts.emplace_back(std::string(FORMATIONS[c]) + "/" + FORMATIONS[h], b);
    }
  const size_t formations = starts.size();
  starts.emplace_back("factory", factory_board);
  // Edited: few pieces (checks and mates come quickly), the board upside
  // down (CHO's palace at the top), a crowded middle.
  starts.emplace_back("rooks", board_of("3k5/9/9/9/9/9/9/9/4K4/R3R4 w"));
  starts.emplace_back("upside down", board_of("RNBA1ANBR/4K4/1C5C1/P1P1P1P1P/9/9/p1p1p1p1p/1c5c1/4k4/rnba1anbr w"));
  starts.emplace_back("soldiers", board_of("4k4/9/9/9/P1P1P1P1P/p1p1p1p1p/9/9/4K4/9 w"));

  Kinds kinds;
  for (size_t s = 0; s < starts.size(); ++s) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      const int16_t first = seed % 3 == 0 ? HAN : CHO;
      const KiboGame game = random_game(starts[s].second, first, seed * 31 + static_cast<unsigned>(s), 90, 8, seed % 2 == 0);
      kinds.add(game);
      const std::vector<uint8_t> file = game_file_of(game);
      const KiboGame loaded = game_from_game_file(file.data(), file.size());
      SCOPED_TRACE(starts[s].first + " seed " + std::to_string(seed));

      const std::vector<KiboGame> pgn = read_pgn(write_pgn(loaded));
      ASSERT_EQ(pgn.size(), 1u);
      EXPECT_EQ(game_file_of(pgn[0]), file);

      if (s < formations || starts[s].first == "factory") {
        const std::vector<KiboGame> gib = read_gib(write_gib(loaded));
        ASSERT_EQ(gib.size(), 1u);
        EXPECT_EQ(game_file_of(gib[0]), file);
      } else {
        EXPECT_THROW(write_gib(loaded), KiboError);
      }
    }
  }
  EXPECT_GT(kinds.captures, 50);
  EXPECT_GT(kinds.checks, 10);
  EXPECT_GT(kinds.passes, 10);
  EXPECT_GT(kinds.losing, 3);
}

TEST_F(RoundTrip, FirstPassByHanIsStoredWhereReplayFindsItsSide) {
  // A record of passes only tells its first side by move 1's from square; a
  // pass is stored on (0, 0), which holds CHO's chariot, so HAN's first pass
  // goes on HAN's king square instead.
  KiboGame game;
  game.start = factory_board;
  game.first_side = HAN;
  begin_moves(game);
  ASSERT_EQ(add_checked_ply(game, PlyRequest{4, 8, 4, 8}, false), "");
  ASSERT_EQ(add_checked_ply(game, PlyRequest{0, 3, 0, 4}, true), "");
  end_moves(game);
  EXPECT_EQ(game.moves[0].from_col, 4);
  EXPECT_EQ(game.moves[0].from_row, 8);
  const std::vector<uint8_t> file = game_file_of(game);
  const KiboGame loaded = game_from_game_file(file.data(), file.size());
  EXPECT_EQ(loaded.first_side, HAN);
  // CHO's passes, and HAN's later ones, stay on (0, 0) as play stores them.
  game.first_side = CHO;
  begin_moves(game);
  ASSERT_EQ(add_checked_ply(game, PlyRequest{4, 1, 4, 1}, false), "");
  ASSERT_EQ(add_checked_ply(game, PlyRequest{4, 8, 4, 8}, true), "");
  EXPECT_EQ(game.moves[0].from_col + game.moves[0].from_row + game.moves[1].from_col + game.moves[1].from_row, 0);
}

// A game file as play writes it when HAN passes first, the pass on (0, 0):
// the first real move tells the side, as RePlay and Load Game find it.
TEST_F(RoundTrip, GameFileWithHansPassOnTheCornerReadsAsLoadGameReadsIt) {
  Board closing = factory_board;
  closing.cells[cell_index(0, 4)] = closing.cells[cell_index(0, 3)];
  closing.cells[cell_index(0, 3)] = 0;
  const uint8_t moves[] = {0x00, 0x00, 0x00, 0x03, 0x04, 0x00};
  const std::vector<uint8_t> file = encode_game_file(factory_board, moves, 2, closing);
  const KiboGame loaded = game_from_game_file(file.data(), file.size());
  EXPECT_EQ(loaded.first_side, HAN);
  ASSERT_EQ(loaded.moves.size(), 2u);
}

TEST_F(RoundTrip, ResultTagThatIsNoResultIsWrittenAsOpen) {
  // Written as the movetext's last word, a value like "Rxa1" would read
  // back as a move.
  std::vector<KiboGame> games = read_pgn("[Result \"Rxa1\"]\n\n1. Hc3 *\n");
  ASSERT_EQ(games.size(), 1u);
  const std::string pgn = write_pgn(games[0]);
  EXPECT_NE(pgn.find("[Result \"*\"]"), std::string::npos) << pgn;
  games = read_pgn(pgn);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].moves.size(), 1u);
}

// Tags through .gib and back: what md-kibo writes as .gib reads back to the
// same PGN, tags and all; a tag .gib cannot hold is refused on writing.
TEST_F(RoundTrip, TagsThroughGibReadBackTheSame) {
  struct Case {
    const char* tag;  // as PGN writes it
    const char* refused;  // null: kept
  };
  const Case cases[] = {
      {"[Event \"the \\\"A\\\" cup\"]", nullptr},
      {"[Site \"a]b\"]", nullptr},
      {"[Round \"[3] \\\"final\\\"\"]", nullptr},
      {"[White \"\\\"\"]", nullptr},
      {"[Black \"ends in \\\"\"]", nullptr},
      {"[Event \"{not a comment}\"]", nullptr},
      {"[Annotator \"x ] \\\" y\"]", nullptr},
      {"[TimeControl \"300+5\"]", nullptr},
      {"[Result \"1/2-1/2\"]", nullptr},
      {"[Date \"2024.05.01\"]", nullptr},
      {"[Event \"a\t\\\"b\"]", nullptr},
      {"[Event \"say \\\"hi\\\"] there\"]", "the tag 대회명 holds \" before ]"},
      {"[Opening \"x\\\"  ]\"]", "the tag Opening holds \" before ]"},
      {"[Event \"\x1b[0m\"]", "the tag 대회명 holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    reset_board_state();
    const std::vector<KiboGame> games = read_pgn(std::string(c.tag) + "\n[Variant \"Janggi\"]\n\n1. Hc3 Hc8 2. Ke2 *\n");
    ASSERT_EQ(games.size(), 1u);
    const std::string pgn = write_pgn(games[0]);
    std::string gib, message;
    try {
      gib = write_gib(games[0]);
    } catch (const KiboError& e) {
      message = e.what();
    }
    if (c.refused) {
      EXPECT_EQ(message.rfind(c.refused, 0), 0u) << message;
      continue;
    }
    ASSERT_EQ(message, "");
    const std::vector<KiboGame> back = read_gib(gib);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(write_pgn(back[0]), pgn) << gib;
  }
}
