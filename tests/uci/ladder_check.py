#!/usr/bin/env python3
"""The two ends of md's levels against the game's computer, as a test.

Level 1 and level 8 (the level table's Fairy-Stockfish settings) play
md-engine uci, the game's computer, over colour-swapped pairs with fixed
seeds for md-engine, through bench/strength.py's match: level 8 must win
every game, level 1 must lose most of them. The ends lie far enough apart
from the game's computer (docs/levels.md) that a chance result is out of
reach: level 1 scores 12-23 % against it, so losing no more than half of 48
games has odds below 1 in 10,000, and level 8 has lost none of its
measured games. Exit 0 when both hold, 1 otherwise, 77 when Fairy-Stockfish
is not installed (ctest's skip code).

    tests/uci/ladder_check.py --md-engine build/bin/md-engine
"""

import argparse
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import strength  # noqa: E402

SKIP = 77


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--md-engine", default="build/bin/md-engine")
    parser.add_argument("--low-pairs", type=int, default=24, help="level 1's colour-swapped pairs")
    parser.add_argument("--high-pairs", type=int, default=2, help="level 8's colour-swapped pairs")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    fsf = strength.find_fairy_stockfish()
    if not fsf:
        print("SKIP: fairy-stockfish is not installed")
        return SKIP
    settings = argparse.Namespace(md_engine=args.md_engine, plies=300, margin=7, verbose=False)
    levels = strength.read_levels()
    top = max(levels)
    tasks = []
    for pairing, (level, pairs) in enumerate(((1, args.low_pairs), (top, args.high_pairs))):
        for k in range(pairs):
            # Seeds fixed per pair: md-engine plays the same game every run
            # against the same moves.
            tasks.append((pairing, f"level:{level}", "md", strength.STARTS[(5 * k) % len(strength.STARTS)], 100 + 2 * k))
    games = {0: [], 1: []}
    with multiprocessing.Pool(args.jobs, strength.worker_start, (settings, levels, fsf)) as pool:
        for got in pool.imap_unordered(strength.play_pair, tasks):
            if len(got) == 2:
                print(f"FAULT: {got[1]}")
                return 1
            games[got[0]].extend(g[0] for g in got[2])
    low, high = games[0], games[1]
    lost = sum(1 for s in low if s == 0)
    print(f"level 1 against the game's computer: {sum(low)} of {len(low)} points, {lost} games lost")
    print(f"level {top} against the game's computer: {sum(high)} of {len(high)} points")
    ok = True
    if lost * 2 <= len(low):
        print("FAIL: level 1 did not lose most of its games")
        ok = False
    if sum(high) != len(high):
        print(f"FAIL: level {top} did not win every game")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
