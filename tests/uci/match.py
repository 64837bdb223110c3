#!/usr/bin/env python3
"""Referee: md-engine uci plays Fairy-Stockfish through UCI.

md-engine gets the whole game as `position fen START moves ...` before
every `go`; Fairy-Stockfish, as its opponent and as the referee (a third
process), gets the FEN two moves back and the last two moves, which is all
its rules read (the end after two passes, a pass facing the other king) and
spares it reading a long list on every ply. Before each move the referee
lists the legal moves of the position (`go perft 1`) and every move either
engine plays must be among them. md-engine must take every position without
complaint (it would answer an `info string` for a move it finds illegal),
its opponent's moves included, so both rule books are checked against each
other on every ply.
md-engine is asked with a different `go` form each time (depth, movetime,
clock, infinite then stop) and must stay alive and end with exit code 0.

A game ends when the side to move has no legal move in the referee's view
(mate, the end after two passes in a row, or under janggi a pass while the
kings face each other) or at the ply limit; md-engine is then asked for that
position too and must answer `bestmove (none)`, whichever side is to move.
Exit code 0 when every move was legal, 1 on the first fault, 77 when
Fairy-Stockfish is not installed (ctest's skip code).

    tests/uci/match.py --md-engine build/bin/md-engine --games 10
"""

import argparse
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77

# The four formations of a side: horse and elephant on each wing (files b,
# c and g, h) in either order, as the game's Change Set swaps them.
WINGS = ["NB", "BN"]
FORMATIONS = [left + "A1A" + right for left in WINGS for right in WINGS]


def start_fen(cho, han):
    """Fairy-Stockfish's FEN of the start with CHO's and HAN's formation."""
    return (f"r{FORMATIONS[han].lower()}r/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/"
            f"R{FORMATIONS[cho]}R w - - 0 1")


# Start positions: the sixteen pairs of formations.
STARTS = [start_fen(cho, han) for cho in range(4) for han in range(4)]

MOVE = re.compile(r"([a-i])(10|[1-9])([a-i])(10|[1-9])$")


def fen_after(fen, moves):
    """The FEN after the moves (no check of their legality; a pass changes
    only the side to move). Counters are written as 0 1."""
    fields = fen.split()
    board = []
    for rank in fields[0].split("/"):
        row = []
        for c in rank:
            row.extend([None] * int(c) if c.isdigit() else [c])
        board.append(row)  # board[0] is rank 10
    side = fields[1]
    for move in moves:
        m = MOVE.match(move)
        if not m:
            raise ValueError(f"not a move: {move}")
        fc, fr, tc, tr = ord(m[1]) - 97, 10 - int(m[2]), ord(m[3]) - 97, 10 - int(m[4])
        if (fc, fr) != (tc, tr):
            board[tr][tc], board[fr][fc] = board[fr][fc], None
        side = "b" if side == "w" else "w"
    ranks = []
    for row in board:
        text, empty = "", 0
        for c in row:
            if c is None:
                empty += 1
                continue
            text += (str(empty) if empty else "") + c
            empty = 0
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks) + f" {side} - - 0 1"


def kings_face(fen):
    """The kings on one file with nothing between them."""
    ranks = []
    for rank in fen.split()[0].split("/"):
        row = []
        for c in rank:
            row.extend(["."] * int(c) if c.isdigit() else [c])
        ranks.append(row)
    for col in range(9):
        line = "".join(r[col] for r in ranks if r[col] != ".")
        if "kK" in line or "Kk" in line:
            return True
    return False


def position_command(start, moves, whole=True):
    """`position fen START moves ...`; or (whole=False) the FEN two moves
    back and the last two moves, which is all Fairy-Stockfish's rules read
    (the end after two passes, the pass facing the other king) and spares
    it reading a long list on every ply."""
    if whole or len(moves) <= 2:
        return f"position fen {start}" + (" moves " + " ".join(moves) if moves else "")
    return f"position fen {fen_after(start, moves[:-2])} moves " + " ".join(moves[-2:])

GO_FORMS = ["go depth 3", "go movetime 50", "go wtime 60000 btime 60000 winc 1000 binc 1000", "infinite", "go"]


class Fault(Exception):
    pass


class Engine:
    def __init__(self, name, argv):
        self.name = name
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise Fault(f"{self.name}: died (input closed) before '{text}'")

    def read_until(self, prefix, timeout=30.0):
        """The lines up to and including the first that starts with prefix."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Fault(f"{self.name}: no '{prefix}' within {timeout} s")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise Fault(f"{self.name}: ended (exit code {self.proc.wait()}) waiting for '{prefix}'")
            seen.append(line)
            if line.startswith(prefix):
                return seen

    def quit(self):
        try:
            self.send("quit")
            self.proc.stdin.close()
        except (Fault, BrokenPipeError, OSError):
            pass
        try:
            return self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return -1


def find_fairy_stockfish(given=None):
    """The engine's path: given, else on PATH, else Debian's /usr/games; None when absent."""
    if given:
        return given
    on_path = shutil.which("fairy-stockfish")
    if on_path:
        return on_path
    debian = "/usr/games/fairy-stockfish"
    return debian if os.access(debian, os.X_OK) else None


def handshake(engine, variant, options=()):
    engine.send("uci")
    engine.read_until("uciok")
    engine.send(f"setoption name UCI_Variant value {variant}")
    for option in options:
        engine.send(option)
    engine.send("isready")
    lines = engine.read_until("readyok")
    complaints = [l for l in lines if l.startswith("info string") and "variant" not in l]
    if complaints:
        raise Fault(f"{engine.name}: {complaints[0]}")


def legal_moves(referee, position):
    referee.send(position)
    referee.send("go perft 1")
    moves = []
    for line in referee.read_until("Nodes searched"):
        head, sep, count = line.partition(": ")
        if sep and count.strip().isdigit() and head != "Nodes searched":
            moves.append(head.strip())
    return moves


def board_field(referee, position, field):
    """A field of Fairy-Stockfish's `d` picture of the position: Fen, Checkers, ..."""
    referee.send(position)
    referee.send("d")
    return referee.read_until(field + ":")[-1].split(":", 1)[1].strip()


def in_check(referee, position):
    return board_field(referee, position, "Checkers") != ""


def refused(lines, number, ply):
    """md-engine must take every move of the game, its opponent's too: an
    info string other than its note on the computer's own choice is a refusal."""
    for line in lines:
        if line.startswith("info string") and not line.startswith("info string the computer's choice"):
            raise Fault(f"game {number + 1}, ply {ply}: md-engine refused the position: {line}")


def best_move(engine, position, go):
    engine.send(position)
    lines = []
    if go == "infinite":
        engine.send("go infinite")
        engine.send("isready")
        lines = engine.read_until("readyok")
        if any(l.startswith("bestmove") for l in lines):
            raise Fault(f"{engine.name}: answered 'go infinite' before 'stop'")
        engine.send("stop")
    else:
        engine.send(go)
    lines += engine.read_until("bestmove", timeout=60.0)
    if engine.name == "md-engine" and not any(l.startswith("info depth") for l in lines[:-1]):
        raise Fault("md-engine: no info line before bestmove")
    return lines[-1].split()[1], lines


def play_game(number, args, md, fsf, referee, facing):
    start = STARTS[number % len(STARTS)]
    md_side = number % 2  # 0: md-engine moves first (CHO), 1: second
    md.send(f"setoption name Seed value {args.seed + number}")
    md.send("ucinewgame")
    fsf.send("ucinewgame")
    moves = []
    for ply in range(args.plies):
        position = position_command(start, moves)
        short = position_command(start, moves, whole=False)
        legal = legal_moves(referee, short)
        mover = "md-engine" if ply % 2 == md_side else "fairy-stockfish"
        if not legal:
            checked = in_check(referee, short)
            loser = mover if checked else None
            how = "mated" if checked else "no move (two passes, or a pass facing the other king)"
            # md-engine must see the end as well, whichever side is to move.
            answer, lines = best_move(md, position, "go")
            refused(lines, number, ply)
            if answer != "(none)":
                raise Fault(f"game {number + 1}, ply {ply + 1}: md-engine answered {answer} where no move is "
                            f"legal ({how}) in '{position}'")
            return {"plies": ply, "end": how, "loser": loser, "moves": moves}
        if mover == "md-engine":
            move, lines = best_move(md, position, GO_FORMS[ply // 2 % len(GO_FORMS)])
            refused(lines, number, ply)
            if kings_face(fen_after(start, moves)):
                facing[0] += 1
        else:
            move, _ = best_move(fsf, short, f"go depth {args.depth}")
        if move not in legal:
            raise Fault(f"game {number + 1}, ply {ply + 1}: {mover} played {move}, not legal in "
                        f"'{position}' (legal: {' '.join(legal)})")
        moves.append(move)
    # The moves since md-engine's last turn are taken with the next position.
    md.send(position_command(start, moves))
    md.send("isready")
    refused(md.read_until("readyok"), number, len(moves))
    return {"plies": args.plies, "end": "ply limit", "loser": None, "moves": moves}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--md-engine", default="build/bin/md-engine")
    parser.add_argument("--fairy-stockfish", default=None)
    parser.add_argument("--games", type=int, default=10)
    parser.add_argument("--plies", type=int, default=200, help="ply limit of a game")
    parser.add_argument("--depth", type=int, default=2, help="Fairy-Stockfish's go depth")
    parser.add_argument("--variant", default="janggicasual", choices=["janggicasual", "janggi"])
    parser.add_argument("--seed", type=int, default=1, help="md-engine's Seed for the first game")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()

    fsf_path = find_fairy_stockfish(args.fairy_stockfish)
    if not fsf_path:
        print("fairy-stockfish is not installed (scripts/install_packages.sh fairy-stockfish): skipped")
        return SKIP
    if not os.access(args.md_engine, os.X_OK):
        print(f"{args.md_engine}: not found")
        return 1

    md = Engine("md-engine", [args.md_engine, "uci"])
    fsf = Engine("fairy-stockfish", [fsf_path])
    referee = Engine("referee", [fsf_path])
    tally = {"md-engine": 0, "fairy-stockfish": 0, None: 0}
    try:
        handshake(md, args.variant)
        handshake(fsf, args.variant)
        handshake(referee, args.variant)
        total_plies = 0
        facing = [0]  # md-engine's answers with the kings facing each other
        for number in range(args.games):
            result = play_game(number, args, md, fsf, referee, facing)
            total_plies += result["plies"]
            winner = None
            if result["loser"]:
                winner = "fairy-stockfish" if result["loser"] == "md-engine" else "md-engine"
            tally[winner] += 1
            if not args.quiet:
                first = "md-engine" if number % 2 == 0 else "fairy-stockfish"
                print(f"game {number + 1}: {first} first, {result['plies']} plies, {result['end']}"
                      + (f", {winner} wins" if winner else ""))
    except Fault as fault:
        print(f"FAULT: {fault}")
        md.quit()
        fsf.quit()
        referee.quit()
        return 1
    code = md.quit()
    fsf.quit()
    referee.quit()
    if code != 0:
        print(f"FAULT: md-engine ended with exit code {code}")
        return 1
    print(f"{args.games} games, {total_plies} plies, every move legal; md-engine {tally['md-engine']}, "
          f"fairy-stockfish {tally['fairy-stockfish']}, undecided {tally[None]} ({args.variant}); "
          f"md-engine answered {facing[0]} times with the kings facing each other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
