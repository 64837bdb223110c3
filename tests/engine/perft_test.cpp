// Perft counts of the engine against a second, deliberately plain move
// generator written here from the rules (palace lines as a graph, attacks by
// generating the opponent's moves), and a few counts worked out by hand.
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "engine/fen.h"
#include "engine/perft.h"
#include "engine_fixture.h"

namespace {
using Grid = std::array<std::array<int, 10>, 9>;
using Step = std::tuple<int, int, int, int>;  // from col, from row, to col, to row

bool inside(int x, int y) { return x >= 0 && x < 9 && y >= 0 && y < 10; }
int side_of_code(int code) { return code > 8 ? 8 : 0; }
bool friends(int a, int b) { return a != 0 && b != 0 && side_of_code(a) == side_of_code(b); }
bool palace_point(int x, int y) { return x >= 3 && x <= 5 && (y <= 2 || y >= 7); }
int palace_centre_row(int y) { return y <= 2 ? 1 : 8; }
bool same_palace(int y1, int y2) { return (y1 <= 2) == (y2 <= 2); }
// Points on the palace diagonals: the centre and the four corners.
bool diagonal_point(int x, int y) {
  if (!palace_point(x, y)) return false;
  const bool centre = x == 4 && y == palace_centre_row(y);
  const bool corner = x != 4 && y != palace_centre_row(y);
  return centre || corner;
}
// A diagonal step along a palace line from (x, y) to (x+dx, y+dy).
bool diagonal_step(int x, int y, int dx, int dy) {
  const int nx = x + dx, ny = y + dy;
  return diagonal_point(x, y) && inside(nx, ny) && diagonal_point(nx, ny) && same_palace(y, ny);
}

int king_row(const Grid& g, int side) {
  for (int x = 3; x <= 5; ++x)
    for (int y : {0, 1, 2, 7, 8, 9})
      if (g[x][y] == side + 7) return y;
  return -1;
}
int advance(const Grid& g, int side) {
  const int own = king_row(g, side);
  if (own >= 0) return own >= 5 ? -1 : 1;
  const int other = king_row(g, 8 - side);
  if (other >= 0) return other >= 5 ? 1 : -1;
  return side == 0 ? 1 : -1;
}

void pseudo_moves(const Grid& g, int side, std::set<Step>& out) {
  const int f = advance(g, side);
  auto add = [&](int fx, int fy, int tx, int ty) {
    if (inside(tx, ty) && !friends(g[fx][fy], g[tx][ty])) out.insert({fx, fy, tx, ty});
  };
  const int orth[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const int diag[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 10; ++y) {
      const int code = g[x][y];
      if (code == 0 || side_of_code(code) != side) continue;
      switch (code % 8) {
        case 7:
        case 2:  // one step along the palace lines of its palace
          for (auto& d : orth)
            if (inside(x + d[0], y + d[1]) && palace_point(x + d[0], y + d[1]) && same_palace(y, y + d[1]))
              add(x, y, x + d[0], y + d[1]);
          for (auto& d : diag)
            if (diagonal_step(x, y, d[0], d[1])) add(x, y, x + d[0], y + d[1]);
          break;
        case 6:  // slides, also along palace diagonals
          for (auto& d : orth)
            for (int nx = x + d[0], ny = y + d[1]; inside(nx, ny); nx += d[0], ny += d[1]) {
              add(x, y, nx, ny);
              if (g[nx][ny]) break;
            }
          for (auto& d : diag)
            for (int cx = x, cy = y; diagonal_step(cx, cy, d[0], d[1]); cx += d[0], cy += d[1]) {
              add(x, y, cx + d[0], cy + d[1]);
              if (g[cx + d[0]][cy + d[1]]) break;
            }
          break;
        case 5: {  // jumps one non-cannon screen, never takes a cannon
          auto cannon = [&](int v) { return v % 8 == 5 && v != 0; };
          for (auto& d : orth) {
            int nx = x + d[0], ny = y + d[1];
            while (inside(nx, ny) && !g[nx][ny]) nx += d[0], ny += d[1];
            if (!inside(nx, ny) || cannon(g[nx][ny])) continue;
            for (nx += d[0], ny += d[1]; inside(nx, ny); nx += d[0], ny += d[1]) {
              if (cannon(g[nx][ny])) break;
              add(x, y, nx, ny);
              if (g[nx][ny]) break;
            }
          }
          for (auto& d : diag)
            if (diagonal_step(x, y, d[0], d[1]) && diagonal_step(x + d[0], y + d[1], d[0], d[1])) {
              const int screen = g[x + d[0]][y + d[1]];
              const int landing = g[x + 2 * d[0]][y + 2 * d[1]];
              if (screen && !cannon(screen) && !cannon(landing)) add(x, y, x + 2 * d[0], y + 2 * d[1]);
            }
          break;
        }
        case 4:  // leg, then one diagonal outward
          for (auto& d : orth) {
            if (!inside(x + d[0], y + d[1]) || g[x + d[0]][y + d[1]]) continue;
            for (int s : {-1, 1}) add(x, y, x + 2 * d[0] + (d[0] ? 0 : s), y + 2 * d[1] + (d[1] ? 0 : s));
          }
          break;
        case 3:  // leg, then two diagonal steps outward
          for (auto& d : orth) {
            if (!inside(x + d[0], y + d[1]) || g[x + d[0]][y + d[1]]) continue;
            for (int s : {-1, 1}) {
              const int mx = x + 2 * d[0] + (d[0] ? 0 : s), my = y + 2 * d[1] + (d[1] ? 0 : s);
              if (!inside(mx, my) || g[mx][my]) continue;
              add(x, y, x + 3 * d[0] + (d[0] ? 0 : 2 * s), y + 3 * d[1] + (d[1] ? 0 : 2 * s));
            }
          }
          break;
        case 1:  // sideways, forward, forward along palace diagonals
          add(x, y, x - 1, y);
          add(x, y, x + 1, y);
          add(x, y, x, y + f);
          for (int s : {-1, 1})
            if (diagonal_step(x, y, s, f)) add(x, y, x + s, y + f);
          break;
      }
    }
}

bool king_attacked(const Grid& g, int side) {
  int kx = -1, ky = -1;
  for (int x = 3; x <= 5; ++x)
    for (int y : {0, 1, 2, 7, 8, 9})
      if (g[x][y] == side + 7) kx = x, ky = y;
  if (kx < 0) return false;
  std::set<Step> replies;
  pseudo_moves(g, 8 - side, replies);
  for (const Step& s : replies)
    if (std::get<2>(s) == kx && std::get<3>(s) == ky) return true;
  return false;
}

long long plain_perft(Grid& g, int side, int depth, bool legal) {
  if (depth == 0) return 1;
  std::set<Step> moves;
  pseudo_moves(g, side, moves);
  long long nodes = 0;
  for (const Step& s : moves) {
    const auto [fx, fy, tx, ty] = s;
    const int captured = g[tx][ty];
    g[tx][ty] = g[fx][fy];
    g[fx][fy] = 0;
    if (!legal || !king_attacked(g, side)) nodes += plain_perft(g, 8 - side, depth - 1, legal);
    g[fx][fy] = g[tx][ty];
    g[tx][ty] = captured;
  }
  if (legal && king_row(g, side) >= 0 && !king_attacked(g, side)) nodes += plain_perft(g, 8 - side, depth - 1, legal);
  return nodes;
}

Grid grid_of(const Board& b) {
  Grid g{};
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 10; ++y) g[x][y] = b.cells[x * 10 + y];
  return g;
}

using PerftTest = EngineTest;

TEST_F(PerftTest, CountsAgreeWithAPlainGenerator) {
  const struct {
    const char* fen;
    int16_t depth;
  } cases[] = {
      {"startpos", 3},
      // middle game: pieces in both camps, a cannon and a chariot in the HAN half
      {"2ba1a3/4k4/4b4/p1p1pR2p/2n6/2P1c4/P3P1C1P/4C4/3KA4/RNB2ABN1 w", 3},
      {"2ba1a3/4k4/4b4/p1p1pR2p/2n6/2P1c4/P3P1C1P/4C4/3KA4/RNB2ABN1 b", 3},
      // HAN in check from a soldier on its palace centre, a chariot on a palace corner
      {"3k5/4P4/9/9/9/9/9/3Rc4/3A1K3/9 b", 3},
      // the board turned: CHO on top advances with -1
      {"R8/4K4/9/P1P1P1P1P/9/9/p1p1p1p1p/9/4k4/8r w", 3},
      // cannons facing cannons across screens
      {"4k4/9/1c2c2c1/9/4P4/9/1C2C2C1/9/4K4/9 w", 3},
  };
  for (const auto& c : cases) {
    Board board{};
    int16_t side = 0;
    ASSERT_TRUE(read_fen(c.fen, board, side)) << c.fen;
    for (int16_t depth = 1; depth <= c.depth; ++depth) {
      copy_board(live_board, board);
      const int64_t legal = perft_legal(side, depth);
      const int64_t pseudo = perft_pseudo(side, depth);
      EXPECT_EQ(0, std::memcmp(&live_board, &board, sizeof board)) << c.fen;
      Grid g = grid_of(board);
      EXPECT_EQ(legal, plain_perft(g, side, depth, true)) << c.fen << " depth " << depth;
      EXPECT_EQ(pseudo, plain_perft(g, side, depth, false)) << c.fen << " pseudo depth " << depth;
    }
  }
}

TEST_F(PerftTest, HandCountedPositions) {
  const struct {
    const char* fen;
    int16_t depth;
    int64_t legal;
  } cases[] = {
      // Kings alone on the palace centres: 8 king steps + the pass, each side.
      {"9/4k4/9/9/9/9/9/9/4K4/9 w", 1, 9},
      {"9/4k4/9/9/9/9/9/9/4K4/9 w", 2, 81},
      // CHO king on (4,0) checked by a chariot on the file: (4,1) stays on the
      // file, no pass in check; (3,0) and (5,0) are the two ways out.
      {"3k5/9/9/9/4r4/9/9/9/9/4K4 w", 1, 2},
  };
  for (const auto& c : cases) {
    Board board{};
    int16_t side = 0;
    ASSERT_TRUE(read_fen(c.fen, board, side)) << c.fen;
    copy_board(live_board, board);
    EXPECT_EQ(perft_legal(side, c.depth), c.legal) << c.fen << " depth " << c.depth;
  }
}

TEST_F(PerftTest, ListsKeepGeneratorOrderAndDropDuplicatesOnlyWhenAsked) {
  place({{4, 0, SA}, {4, 1, 0}, {3, 1, KING}, {4, 8, HAN + KING}});
  Move all[MAX_LISTED_MOVES], distinct[MAX_LISTED_MOVES];
  const int16_t n_all = list_targets(CHO, all);
  const int16_t n_distinct = list_moves(CHO, distinct, false);
  // King (3,1): (4,1) twice, (3,0), (3,2); guard (4,0): (4,1) twice, (3,0), (5,0)... (3,0) is free.
  EXPECT_EQ(n_all, 8);
  EXPECT_EQ(n_distinct, 6);
  const int16_t n_legal = list_moves(CHO, distinct, true);
  EXPECT_EQ(n_legal, 7);  // none is attacked, plus the pass (3,1)->(3,1)
  EXPECT_EQ(distinct[n_legal - 1].from_col, 3);
  EXPECT_EQ(distinct[n_legal - 1].to_col, 3);
  EXPECT_EQ(distinct[n_legal - 1].to_row, 1);
}

TEST(Fen, ReadsWritesAndRejects) {
  Board board{};
  int16_t side = 99;
  ASSERT_TRUE(read_fen("startpos", board, side));
  EXPECT_EQ(side, CHO);
  EXPECT_EQ(0, std::memcmp(&board, &factory_board, sizeof board));
  EXPECT_EQ(startpos_fen(), "rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBR w");
  ASSERT_TRUE(read_fen("rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBR b - - 0 1", board, side));
  EXPECT_EQ(side, HAN);
  for (const char* bad : {"", "startpos x", "9/9/9 w", "rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBRR w",
                          "rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANB w",
                          "xnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBR w",
                          // Digit runs are single counts: these ranks never add up to nine.
                          "4294967297RRRRRRRR/9/9/9/9/9/9/9/9/9 b", "4294967291RRRRRRRRRRRRRR/9/9/9/9/9/9/9/9/4K4 w",
                          "10/9/9/9/9/9/9/9/9/9 w", "09/9/9/9/9/9/9/9/9/9 w", "44/9/9/9/9/9/9/9/9/9 w",
                          "55/9/9/9/9/9/9/9/9/9 w"}) {
    side = 99;
    EXPECT_FALSE(read_fen(bad, board, side)) << bad;
    EXPECT_EQ(side, 99);
  }
  // Counts one digit at a time, as other janggi engines read them.
  ASSERT_TRUE(read_fen("45/4k4/9/9/9/9/9/9/4K4/162 w", board, side));
  EXPECT_EQ(write_fen(board, side), "9/4k4/9/9/9/9/9/9/4K4/9 w");
  int16_t col = 0, row = 0;
  ASSERT_TRUE(read_square("e10", col, row));
  EXPECT_EQ(col, 4);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(square_name(1, 0), "b1");
  EXPECT_FALSE(read_square("j1", col, row));
  EXPECT_FALSE(read_square("a11", col, row));
  EXPECT_FALSE(read_square("a0", col, row));
}
}  // namespace
