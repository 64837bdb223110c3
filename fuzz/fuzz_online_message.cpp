// The online game's readers on arbitrary bytes: the sealed-payload opener,
// the seat file and beat readers, the message line decoder (what it reads
// it writes back byte for byte), and the judge fed a whole log made of the
// input's lines. Each line is one control byte and a message line. The
// control byte: bit 0 keeps the reveal as written (else a line that
// decodes gets the right one for its seat and number, so the judge's rules
// are reached past authentication); bits 1-6 are the seconds of server time
// before it; bit 7 gives it its seat's next number and the game's current
// ply (the request's, for an answer). Lines that do not decode go in
// sealed (or, with bit 0, as they are). The judge must keep its game
// consistent and give the same game when the log is judged again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "online_client/judge.h"
#include "online_client/seal.h"

namespace {
struct Fixture {
  GameKeys keys = derive_game_keys("ABCDE-FGHJK");
  SeatSecret seats[2];
  Fixture() {
    for (int s = 0; s < 2; ++s) {
      seats[s].seat = static_cast<OnlineSeat>(s);
      for (size_t i = 0; i < seats[s].secret.size(); ++i) seats[s].secret[i] = static_cast<uint8_t>(i * 7 + s);
    }
  }
};

void check_game(const OnlineGame& g) {
  if ((g.phase == PHASE_ENDED) != (g.end != END_NONE)) std::abort();
  if (g.winner != -1 && g.winner != CHO && g.winner != HAN) std::abort();
  if (g.phase != PHASE_WAITING && !g.offered) std::abort();
  if (g.phase == PHASE_PLAYING && (!g.seats[0].present || !g.seats[1].present)) std::abort();
  if (g.takeback_pending && g.takeback_ply != g.moves.size()) std::abort();
  // The board is the start with the moves played.
  Board b = g.start;
  for (const OnlineMove& m : g.moves) {
    const Move& v = m.move;
    if (!on_board(v.from_col, v.from_row) || !on_board(v.to_col, v.to_row)) std::abort();
    if (v.from_col == v.to_col && v.from_row == v.to_row) continue;
    if (b.cells[cell_index(v.to_col, v.to_row)] != m.captured) std::abort();
    b.cells[cell_index(v.to_col, v.to_row)] = b.cells[cell_index(v.from_col, v.from_row)];
    b.cells[cell_index(v.from_col, v.from_row)] = 0;
  }
  if (std::memcmp(&b, &g.board, sizeof b) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fixture fixture;
  const std::string input(reinterpret_cast<const char*>(data), size);

  // The readers of outside bytes, on the bytes as they are.
  std::string opened;
  if (open_payload(fixture.keys, SEAL_FOR_LOG, input, opened)) std::abort();  // no forging a tag
  SeatSecret seat;
  decode_seat_file(fixture.keys, input, seat);
  OnlineSeat beat_seat;
  open_beat(fixture.keys, input, beat_seat);
  decode_beat(input, beat_seat);

  // The log: one payload per line, judged as it is written.
  Board marker{};
  marker.cells[5] = 13;
  live_board = marker;
  OnlineGame game, again;
  std::vector<std::pair<uint64_t, std::string>> log;
  uint64_t now = 1700000000000;
  size_t start = 0;
  while (start < input.size() && log.size() < 400) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const uint8_t control = static_cast<uint8_t>(line[0]);
    const std::string text = line.substr(1);
    now += static_cast<uint64_t>((control >> 1) & 63) * 1000;
    OnlineMessage m;
    if (decode_message(text, m)) {
      if (encode_message(m) != text) std::abort();
      if (control & 0x80) {
        const OnlineSeatState& seat = game.seats[m.seat];
        m.number = seat.present ? seat.last_number + 1 : 0;
        if (m.number >= SEAT_CHAIN_LENGTH) m.number = SEAT_CHAIN_LENGTH - 1;
        m.ply = m.kind == MSG_ANSWER ? game.takeback_ply : static_cast<uint32_t>(game.moves.size());
      }
      if ((control & 1) == 0) m.reveal = chain_reveal(fixture.seats[m.seat], m.number);
      log.emplace_back(now, seal_payload(fixture.keys, SEAL_FOR_LOG, encode_message(m)));
    } else {
      log.emplace_back(now, (control & 1) ? text : seal_payload(fixture.keys, SEAL_FOR_LOG, text));
    }
    judge_message(game, fixture.keys, log.size(), now, log.back().second);
    check_game(game);
    for (int s = 0; s < 2; ++s) claim_wait_ms(game, static_cast<OnlineSeat>(s), now);
  }
  if (std::memcmp(&live_board, &marker, sizeof marker) != 0) std::abort();
  for (size_t i = 0; i < log.size(); ++i) judge_message(again, fixture.keys, i + 1, log[i].first, log[i].second);
  if (again.moves.size() != game.moves.size() || again.phase != game.phase || again.end != game.end ||
      again.winner != game.winner || std::memcmp(&again.board, &game.board, sizeof game.board) != 0 ||
      std::memcmp(again.verdicts, game.verdicts, sizeof game.verdicts) != 0)
    std::abort();
  uint32_t ignored = 0;
  for (int v = JUDGE_ACCEPTED + 1; v < JUDGE_VERDICTS; ++v) ignored += game.verdicts[v];
  if (ignored_count(game) != ignored || game.verdicts[JUDGE_ACCEPTED] + ignored != log.size()) std::abort();
  if (online_end_name(game.end)[0] == '?') std::abort();
  holds_seat(game, fixture.seats[0]);
  // What a seat would send next is sealed and reads back as itself.
  OutgoingMessage out;
  if (game.phase == PHASE_PLAYING && build_simple(fixture.keys, fixture.seats[0], game, MSG_PING, out)) {
    if (!open_payload(fixture.keys, SEAL_FOR_LOG, out.payload, opened)) std::abort();
    OnlineMessage back;
    if (!decode_message(opened, back) || back.number != out.number) std::abort();
  }
  return 0;
}
