// .gib records as Korean janggi programs write them, in EUC-KR (CP949) with
// LF or CRLF lines: tags in brackets ([대회명 "..."], [초대국자 "..."],
// [초차림 "상마상마"], ...), then the moves numbered by ply, six to a line:
// "1. 71졸72 2. 49병48". A move is the from square, the piece's name, the
// to square, the captured piece's name when it captures and 장군 when it
// gives check; a pass is 한수쉼. A square is two digits: the row counted
// from HAN's back rank (1..9, and 0 for CHO's back rank), then the column
// 1..9 from file a. The formation tags name the pieces on files b, c, g and
// h (마 horse, 상 elephant), which fix the start position.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kibo/kibo_game.h"

// Every game of a .gib file, each move checked. Several games separated by
// blank lines, {comments}, stray 0x1A and 0xFF bytes and <0> tokens are
// taken; a file that begins with UTF-8's byte-order mark is read as UTF-8;
// a pass may also be the king to its own square or one of is_pass_word's
// spellings. Refused (KiboError): a Go record (it starts with \HS), a
// comment that is never closed (with its line), a tag that is not
// [이름 "값"], a game whose [총수 "N"] is not the number of its moves.
std::vector<KiboGame> read_gib(const std::string& bytes);
// The same, one game at a time (memory stays that of one game).
void read_gib(const std::string& bytes, const std::function<void(KiboGame&)>& each);

// One game as .gib bytes (CP949, CRLF lines), every tag under its own name
// (PGN's mapped to the Korean ones) so that it reads back the same. Cannot
// be written (KiboError): a start position that is not one of the sixteen
// formation pairs, a game without moves with HAN to move (.gib has no side
// to move), a tag holding a control character or " followed by ]. A
// character of a tag that CP949 cannot hold (an emoji, a byte-order mark)
// is written as its code, "<U+1F600>", with a line in warnings when it is
// given. A game HAN begins with passes only has its first pass written as
// HAN's king to its own square, which tells the side.
std::string write_gib(const KiboGame& game, std::vector<std::string>* warnings = nullptr);

// The start position of the two formations ("마상상마" and so on, files b,
// c, g, h); false when a name is not one of the four.
bool formation_board(const std::string& cho, const std::string& han, Board& board);

// Text conversion between CP949 and UTF-8; false on a byte sequence the
// other side cannot hold.
bool cp949_to_utf8(const std::string& in, std::string& out);
bool utf8_to_cp949(const std::string& in, std::string& out);
