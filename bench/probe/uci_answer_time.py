#!/usr/bin/env python3
"""UCI answer time of md-engine beside Fairy-Stockfish's `go depth 1`.

The positions: the start and the positions reached by random legal moves
(Fairy-Stockfish's own list, a fixed random seed) in a few games, so both
engines answer the same positions. Each engine runs as one process, as a
GUI keeps it; the time of one answer is from writing `go` to reading
`bestmove`, after `position fen ...` and `isready`/`readyok`, so it holds
the pipe round trip as a GUI meets it. Prints the median and the 95th
percentile over all positions and repeats.

    bench/probe/uci_answer_time.py --md-engine build/bin/md-engine
"""

import argparse
import os
import random
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "uci"))
from match import Engine, board_field, handshake, legal_moves  # noqa: E402


def collect_positions(referee, games, plies, seed):
    rng = random.Random(seed)
    positions = []
    for _ in range(games):
        moves = []
        for _ in range(plies):
            position = "position startpos" + (" moves " + " ".join(moves) if moves else "")
            legal = legal_moves(referee, position)
            if not legal:
                break
            positions.append(board_field(referee, position, "Fen"))
            non_pass = [m for m in legal if m[:len(m) // 2] != m[len(m) // 2:]] or legal
            moves.append(rng.choice(non_pass))
    return positions


def answer_times(engine, positions, go, repeats):
    times = []
    for _ in range(repeats):
        for fen in positions:
            engine.send(f"position fen {fen}")
            engine.send("isready")
            engine.read_until("readyok")
            started = time.perf_counter()
            engine.send(go)
            engine.read_until("bestmove")
            times.append(time.perf_counter() - started)
    return times


def round_trips(engine, count):
    times = []
    for _ in range(count):
        started = time.perf_counter()
        engine.send("isready")
        engine.read_until("readyok")
        times.append(time.perf_counter() - started)
    return times


def summary(name, times):
    ordered = sorted(times)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]
    return f"{name:40s} median {statistics.median(ordered) * 1000:7.3f} ms   p95 {p95 * 1000:7.3f} ms   ({len(ordered)} answers)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--md-engine", default="build/bin/md-engine")
    parser.add_argument("--games", type=int, default=5)
    parser.add_argument("--plies", type=int, default=40)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--seed", type=int, default=2026)
    args = parser.parse_args()
    fsf_path = shutil.which("fairy-stockfish") or "/usr/games/fairy-stockfish"
    if not os.access(fsf_path, os.X_OK):
        print("fairy-stockfish is not installed (scripts/install_packages.sh fairy-stockfish)")
        return 77

    md = Engine("md-engine", [args.md_engine, "uci"])
    fsf = Engine("fairy-stockfish", [fsf_path])
    referee = Engine("referee", [fsf_path])
    for engine in (md, fsf, referee):
        handshake(engine, "janggicasual")
    md.send("setoption name Seed value 1")
    positions = collect_positions(referee, args.games, args.plies, args.seed)
    print(f"{len(positions)} positions, {args.repeats} repeats")
    print(summary("md-engine uci, go", answer_times(md, positions, "go", args.repeats)))
    print(summary("fairy-stockfish, go depth 1", answer_times(fsf, positions, "go depth 1", args.repeats)))
    print(summary("md-engine uci, isready (the pipe alone)", round_trips(md, len(positions) * args.repeats)))
    for engine in (md, fsf, referee):
        engine.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
