#!/usr/bin/env python3
"""Referee: md-engine uci plays Fairy-Stockfish through UCI.

Both engines run as child processes and get the whole game as
`position ... moves ...` before every `go`. A third Fairy-Stockfish process
is the referee: before each move it lists the legal moves of the position
(`go perft 1`) and every move either engine plays must be among them. After
each move md-engine is also given the new position, and it must take it
without complaint (it would answer an `info string` for a move it finds
illegal), so both rule books are checked against each other on every ply.
md-engine is asked with a different `go` form each time (depth, movetime,
clock, infinite then stop) and must stay alive and end with exit code 0.

A game ends when the side to move has no legal move in the referee's view
(mate, or Fairy-Stockfish's end after two passes in a row) or at the ply
limit. Exit code 0 when every move was legal, 1 on the first fault, 77 when
Fairy-Stockfish is not installed (ctest's skip code).

    tests/uci/match.py --md-engine build/bin/md-engine --games 10
"""

import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77

# Start positions: the standard start and three other formations (the
# horse and elephant pairs of both sides changed).
STARTS = [
    "startpos",
    "fen rbna1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w - - 0 1",
    "fen rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RBNA1ANBR w - - 0 1",
    "fen rbna1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RBNA1ABNR w - - 0 1",
]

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
    if engine.name == "md-engine" and not any(l.startswith("info ") and " pv " in l for l in lines[:-1]):
        raise Fault("md-engine: no info line before bestmove")
    return lines[-1].split()[1]


def play_game(number, args, md, fsf, referee):
    start = STARTS[number % len(STARTS)]
    md_side = number % 2  # 0: md-engine moves first (CHO), 1: second
    md.send(f"setoption name Seed value {args.seed + number}")
    md.send("ucinewgame")
    fsf.send("ucinewgame")
    moves = []
    for ply in range(args.plies):
        position = f"position {start}" + (" moves " + " ".join(moves) if moves else "")
        legal = legal_moves(referee, position)
        mover = "md-engine" if ply % 2 == md_side else "fairy-stockfish"
        if not legal:
            checked = in_check(referee, position)
            loser = mover if checked else None
            how = "mated" if checked else "no move (two passes or stalemate)"
            return {"plies": ply, "end": how, "loser": loser, "moves": moves}
        if mover == "md-engine":
            move = best_move(md, position, GO_FORMS[ply // 2 % len(GO_FORMS)])
        else:
            move = best_move(fsf, position, f"go depth {args.depth}")
        if move not in legal:
            raise Fault(f"game {number + 1}, ply {ply + 1}: {mover} played {move}, not legal in "
                        f"'{position}' (legal: {' '.join(legal)})")
        moves.append(move)
        # md-engine must take every move of the game, its opponent's too.
        md.send(f"position {start} moves " + " ".join(moves))
        md.send("isready")
        complaints = [l for l in md.read_until("readyok") if l.startswith("info string")]
        if complaints:
            raise Fault(f"game {number + 1}, ply {ply + 1}: md-engine refused {move}: {complaints[0]}")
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

    fsf_path = args.fairy_stockfish or shutil.which("fairy-stockfish") or (
        "/usr/games/fairy-stockfish" if os.access("/usr/games/fairy-stockfish", os.X_OK) else None)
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
        for number in range(args.games):
            result = play_game(number, args, md, fsf, referee)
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
          f"fairy-stockfish {tally['fairy-stockfish']}, undecided {tally[None]} ({args.variant})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
