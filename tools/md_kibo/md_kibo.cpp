// md-kibo: converts game records between the game file (.gam), PGN, .gib
// and FEN (the final position), checking every move by the game's rules.
//
//   md-kibo [--game N] [--to FORMAT] IN OUT     OUT "-" with --to: standard output
//   md-kibo --list IN
//
// Exit codes: 0 done, 1 a record that cannot be read or written (nothing is
// written then), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fen.h"
#include "kibo/gib.h"
#include "kibo/kibo_game.h"
#include "kibo/pgn.h"
#include "platform/dos.h"

namespace {
enum class Format { NONE, GAM, PGN, GIB, FEN };

const char USAGE[] =
    "usage: md-kibo [--game N] [--to gam|pgn|gib|fen] IN OUT\n"
    "       md-kibo --list IN\n"
    "IN and OUT are .gam, .pgn, .gib or .fen files (by extension, in any case);\n"
    "OUT - with --to writes to standard output.\n";

int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

Format format_named(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "gam") return Format::GAM;
  if (name == "pgn") return Format::PGN;
  if (name == "gib") return Format::GIB;
  if (name == "fen") return Format::FEN;
  return Format::NONE;
}

Format format_of_path(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::NONE;
  return format_named(path.substr(dot + 1));
}

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "md-kibo: %s: %s\n", file.c_str(), what.c_str());
  std::exit(1);
}

std::vector<KiboGame> read_games(const std::string& path, Format format) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail(path, "cannot be read");
  try {
    switch (format) {
      case Format::GAM:
        return {game_from_game_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())};
      case Format::PGN:
        return read_pgn(bytes);
      case Format::GIB:
        return read_gib(bytes);
      case Format::FEN: {
        KiboGame game;
        std::string line = bytes.substr(0, bytes.find('\n'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!read_fen(line, game.start, game.first_side)) throw KiboError("not a position: " + line);
        game.closing = game.start;
        return {game};
      }
      case Format::NONE:
        break;
    }
  } catch (const KiboError& e) {
    fail(path, e.what());
  }
  return {};
}

std::string encode(const KiboGame& game, Format format) {
  switch (format) {
    case Format::GAM: {
      if (game.moves.size() > 32766) throw KiboError("more moves than a game file can hold (32,766)");
      const std::vector<uint8_t> bytes = game_file_of(game);
      return std::string(bytes.begin(), bytes.end());
    }
    case Format::PGN:
      return write_pgn(game);
    case Format::GIB:
      return write_gib(game);
    case Format::FEN:
      return write_fen(game.closing, game.side_to_move_at_end()) + "\n";
    case Format::NONE:
      break;
  }
  return "";
}
}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  long game_number = 1;
  Format to = Format::NONE;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--game" && i + 1 < argc) {
      char* end = nullptr;
      game_number = std::strtol(argv[++i], &end, 10);
      if (!end || *end || game_number < 1) return usage();
    } else if (a == "--to" && i + 1 < argc) {
      to = format_named(argv[++i]);
      if (to == Format::NONE) return usage();
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return usage();
    } else {
      files.push_back(a);
    }
  }
  if (list ? files.size() != 1 : files.size() != 2) return usage();
  const std::string& in = files[0];
  const Format from = format_of_path(in);
  if (from == Format::NONE) return usage();

  if (list) {
    const std::vector<KiboGame> games = read_games(in, from);
    for (size_t g = 0; g < games.size(); ++g) {
      const std::string* white = games[g].tag("White");
      const std::string* black = games[g].tag("Black");
      std::printf("%zu\t%s\t%s\t%zu\n", g + 1, white ? white->c_str() : "?", black ? black->c_str() : "?",
                  games[g].moves.size());
    }
    return 0;
  }

  const std::string& out = files[1];
  const Format format = to != Format::NONE ? to : format_of_path(out);
  if (format == Format::NONE || (out == "-" && to == Format::NONE)) return usage();
  const std::vector<KiboGame> games = read_games(in, from);
  if (static_cast<size_t>(game_number) > games.size())
    fail(in, "holds " + std::to_string(games.size()) + (games.size() == 1 ? " game" : " games") + ": there is no game " +
                 std::to_string(game_number));
  std::string bytes;
  try {
    bytes = encode(games[static_cast<size_t>(game_number - 1)], format);
  } catch (const KiboError& e) {
    fail(in, "game " + std::to_string(game_number) + ": " + e.what());
  }
  if (out == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
      fail("-", "cannot be written");
    return 0;
  }
  // Written beside the file and then put in its place: a failed write
  // leaves nothing, or the old file as it was.
  if (!dos_replace_file(out.c_str(), nullptr, bytes.data(), bytes.size())) fail(out, "cannot be written");
  return 0;
}
