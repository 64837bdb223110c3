// SAN and .gib squares against Fairy-Stockfish's own notation for the same
// moves: data/ffish_games.txt holds random games as the ffish package
// wrote them (peer/make_fixtures.js): for each ply the UCI move, its SAN and
// its janggi notation (from and to as .gib digits).
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "kibo/gib.h"
#include "kibo_fixture.h"
#include "kibo/pgn.h"
#include "kibo/san.h"

namespace {
struct PeerPly {
  std::string uci, san, numeric;
};
struct PeerGame {
  std::string fen;
  std::vector<PeerPly> plies;
};

std::vector<PeerGame> peer_games() {
  std::istringstream in(slurp_file(std::string(MARU_SOURCE_DIR) + "/tests/kibo/data/ffish_games.txt"));
  std::vector<PeerGame> games;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("game ", 0) == 0) {
      games.push_back(PeerGame{line.substr(5), {}});
    } else if (!line.empty()) {
      std::istringstream w(line);
      PeerPly p;
      w >> p.uci >> p.san >> p.numeric;
      games.back().plies.push_back(p);
    }
  }
  return games;
}

PlyRequest from_uci(const std::string& uci) {
  // Two squares: a file letter and a rank of one or two digits each.
  size_t split = 2;
  while (split < uci.size() && !(uci[split] >= 'a' && uci[split] <= 'i')) ++split;
  PlyRequest r{};
  EXPECT_TRUE(read_square(uci.substr(0, split), r.from_col, r.from_row)) << uci;
  EXPECT_TRUE(read_square(uci.substr(split), r.to_col, r.to_row)) << uci;
  return r;
}

// "P71-72" -> the two squares' digits, "7172"; the pass "K95-95" alike.
std::string numeric_squares(const std::string& n) { return n.substr(1, 2) + n.substr(4, 2); }
}  // namespace

using PeerNotation = KiboTest;

TEST_F(PeerNotation, SanWrittenAndReadAsFairyStockfishWritesIt) {
  const std::vector<PeerGame> games = peer_games();
  ASSERT_GT(games.size(), 50u);
  size_t plies = 0;
  for (const PeerGame& g : games) {
    KiboGame game;
    game.start = board_of(g.fen, &game.first_side);
    begin_moves(game);
    for (size_t i = 0; i < g.plies.size(); ++i) {
      const PeerPly& p = g.plies[i];
      const PlyRequest r = from_uci(p.uci);
      const int16_t side = game.side_of_ply(i);
      PlyRequest read{};
      ASSERT_EQ(read_san(side, p.san, read), "") << g.fen << " ply " << i << " " << p.san;
      EXPECT_TRUE(read.from_col == r.from_col && read.from_row == r.from_row && read.to_col == r.to_col &&
                  read.to_row == r.to_row)
          << g.fen << " ply " << i << " " << p.san;
      std::string san = san_body(side, r);
      ASSERT_EQ(add_checked_ply(game, r, false), "") << g.fen << " ply " << i << " " << p.uci;
      san += san_suffix(static_cast<int16_t>(game.moves.back().flags / 16), static_cast<int16_t>(HAN - side));
      EXPECT_EQ(san, p.san) << g.fen << " ply " << i << " " << p.uci;
      ++plies;
    }
    end_moves(game);
    // The whole game through the PGN writer and reader.
    const std::vector<KiboGame> back = read_pgn(write_pgn(game));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].moves.size(), game.moves.size()) << g.fen;
    for (size_t i = 0; i < game.moves.size(); ++i)
      EXPECT_EQ(back[0].moves[i].flags, game.moves[i].flags) << g.fen << " ply " << i;
  }
  EXPECT_GT(plies, 5000u);
}

TEST_F(PeerNotation, GibSquaresAreFairyStockfishsJanggiNotation) {
  size_t checked = 0;
  for (const PeerGame& g : peer_games()) {
    KiboGame game;
    game.start = board_of(g.fen, &game.first_side);
    begin_moves(game);
    for (size_t i = 0; i < g.plies.size(); ++i) ASSERT_EQ(add_checked_ply(game, from_uci(g.plies[i].uci), false), "");
    end_moves(game);
    std::string gib;
    try {
      gib = write_gib(game);
    } catch (const KiboError&) {
      continue;  // an edited start: no .gib
    }
    std::string text;
    ASSERT_TRUE(cp949_to_utf8(gib, text));
    // The move tokens after the tags: "N." then the move.
    std::istringstream in(text.substr(text.find("\r\n\r\n")));
    std::string word;
    std::vector<std::string> moves;
    while (in >> word)
      if (word.back() != '.') moves.push_back(word);
    ASSERT_EQ(moves.size(), g.plies.size()) << g.fen;
    for (size_t i = 0; i < moves.size(); ++i) {
      const std::string& n = g.plies[i].numeric;
      if (n.substr(1, 2) == n.substr(4, 2)) {
        EXPECT_EQ(moves[i], "한수쉼") << g.fen << " ply " << i;
        continue;
      }
      // Digits, the name, digits: compare the digits.
      std::string digits;
      for (char c : moves[i].substr(0, moves[i].find_first_of("0123456789", 2) + 2))
        if (c >= '0' && c <= '9') digits += c;
      EXPECT_EQ(digits, numeric_squares(n)) << g.fen << " ply " << i << " " << moves[i];
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000u);
}

// Fairy-Stockfish reads the PGN this writes move for move, to the same
// final position: random games from the sixteen formation pairs and edited
// positions, with captures, checks and passes (never two in a row, after
// which Fairy-Stockfish ends a game). Runs the ffish package when it is
// installed (npm install in tests/kibo/peer).
TEST_F(PeerNotation, FairyStockfishReadsThePgnWritten) {
  const std::string peer = std::string(MARU_SOURCE_DIR) + "/tests/kibo/peer";
  if (std::system(("command -v node >/dev/null && test -d '" + peer + "/node_modules/ffish'").c_str()) != 0)
    GTEST_SKIP() << "node or the ffish package is not installed";
  char name[] = "/tmp/md_kibo_peer_XXXXXX";
  const std::string dir = mkdtemp(name);
  const char* const wings[] = {"NB", "BN"};
  std::vector<std::string> fens;
  for (int c = 0; c < 4; ++c)
    for (int h = 0; h < 4; ++h) {
      std::string cho = std::string(wings[c >> 1]) + "A1A" + wings[c & 1], han = std::string(wings[h >> 1]) + "A1A" + wings[h & 1];
      for (char& ch : han) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      fens.push_back("r" + han + "r/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/R" + cho + "R w");
    }
  fens.push_back("4k4/9/9/9/9/9/9/9/4K4/R3R4 w");
  fens.push_back("3aka3/9/4c4/9/9/9/9/2R3R2/4K4/3A1A3 b");
  std::string files, expected;
  for (size_t i = 0; i < fens.size() * 3; ++i) {
    int16_t side = CHO;
    const Board start = board_of(fens[i % fens.size()], &side);
    const KiboGame game = random_game(start, side, static_cast<unsigned>(100 + i), 80, 6, false, true);
    const std::string file = dir + "/g" + std::to_string(i) + ".pgn";
    std::ofstream(file) << write_pgn(game);
    files += " '" + file + "'";
    expected += std::to_string(game.moves.size()) + " " + write_fen(game.closing, game.side_to_move_at_end()) + "\n";
  }
  const std::string out = dir + "/peer.txt";
  ASSERT_EQ(std::system(("cd '" + peer + "' && node read_pgn.js" + files + " >'" + out + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(slurp_file(out), expected);
  if (HasFailure())
    std::cerr << "the games are kept in " << dir << "\n";
  else
    std::filesystem::remove_all(dir);
}
