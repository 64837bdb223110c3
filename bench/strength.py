#!/usr/bin/env python3
"""Strength of the game's computer against Fairy-Stockfish at fixed depths.

md-engine uci (whose every answer is the game's computer's choice) plays
Debian's fairy-stockfish at `go depth D` under janggicasual, the game's own
rules. Each depth gets colour-swapped pairs over the sixteen formation pairs
(the four horse/elephant formations of each side): a cycle is 16 pairs, 32
games, and md-engine's Seed changes every game. A third Fairy-Stockfish
referees every move (`go perft 1`); an illegal move by either side stops the
run.

How a game ends:
  - mate: the side to move has no legal move and is in check; it loses;
  - the game's computer would lose on the spot: md-engine notes that the
    computer's own choice is not legal (a pass in check, or a move that leaves
    its king attacked; the game then ends at once with the other side
    winning), and it is scored a loss, as in the game;
  - two passes in a row (Fairy-Stockfish's end of a janggicasual game, a
    draw there): scored a draw;
  - the move cap (--plies, default 300): adjudicated on material, counted
    with the usual janggi values (chariot 13, cannon 7, horse 5, elephant 3,
    guard 3, soldier 2): a lead of --margin points (default 7, a cannon) or
    more wins, anything less is a draw.

For each depth it prints games, md-engine's wins/draws/losses, its score, the
Elo difference (md-engine minus Fairy-Stockfish) with its 95% error from the
pairs (pentanomial), and how the games ended. With a score of 0 or 1 the
difference has no finite estimate and only the bound from the error is given.

    bench/strength.py --md-engine build/bin/md-engine --depths 1 2 3 4 --cycles 4
"""

import argparse
import math
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))
from match import (Engine, Fault, STARTS, fen_after, find_fairy_stockfish, handshake, in_check,  # noqa: E402
                   legal_moves, position_command)

VALUES = {"r": 13, "c": 7, "n": 5, "b": 3, "a": 3, "p": 2, "k": 0}
VARIANT = "janggicasual"


def material(fen):
    """CHO's material minus HAN's."""
    lead = 0
    for c in fen.split()[0]:
        if c.lower() in VALUES:
            lead += VALUES[c.lower()] * (1 if c.isupper() else -1)
    return lead


def best_move(engine, position, go):
    engine.send(position)
    engine.send(go)
    lines = engine.read_until("bestmove", timeout=120.0)
    return lines[-1].split()[1], lines


def play(md, fsf, referee, start, md_is_cho, seed, depth, args):
    """md-engine's score (1, 0.5, 0) and how the game ended."""
    md.send(f"setoption name Seed value {seed}")
    md.send("ucinewgame")
    fsf.send("ucinewgame")
    moves = []
    for ply in range(args.plies):
        cho_to_move = ply % 2 == 0
        md_to_move = cho_to_move == md_is_cho
        short = position_command(start, moves, whole=False)
        legal = legal_moves(referee, short)
        if not legal:
            if in_check(referee, short):
                return (0.0 if md_to_move else 1.0), "mate", ply
            return 0.5, "two passes", ply
        whole = position_command(start, moves)
        if md_to_move:
            move, lines = best_move(md, whole, "go")
            if any(l.startswith("info string the computer's choice") for l in lines):
                return 0.0, "computer's own choice loses", ply
            for l in lines:
                if l.startswith("info string"):
                    raise Fault(f"md-engine refused the position: {l}")
        else:
            move, _ = best_move(fsf, whole, f"go depth {depth}")
        if move not in legal:
            raise Fault(f"{'md-engine' if md_to_move else 'fairy-stockfish'} played {move}, not legal in "
                        f"'{whole}'")
        moves.append(move)
    lead = material(fen_after(start, moves)) * (1 if md_is_cho else -1)
    if lead >= args.margin:
        return 1.0, "cap, material", args.plies
    if lead <= -args.margin:
        return 0.0, "cap, material", args.plies
    return 0.5, "cap, level", args.plies


def elo(score):
    return -400.0 * math.log10(1.0 / score - 1.0)


def summary(pair_scores):
    """Score, Elo and the Elo bounds of the 95% interval, from pair scores (0..2)."""
    n = len(pair_scores)
    mean = sum(pair_scores) / n / 2.0
    var = sum((p / 2.0 - mean) ** 2 for p in pair_scores) / max(n - 1, 1)
    se = math.sqrt(var / n)
    if mean in (0.0, 1.0):
        # No finite estimate; the bound where no point (or no lost point)
        # in 2n games has a 5% chance.
        bound = 1.0 - 0.05 ** (1.0 / (2 * n))
        return mean, None, elo(1.0 - bound), elo(bound)
    low, high = max(mean - 1.96 * se, 1e-9), min(mean + 1.96 * se, 1 - 1e-9)
    return mean, elo(mean), elo(low), elo(high)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--md-engine", default="build/bin/md-engine")
    parser.add_argument("--fairy-stockfish", default=None)
    parser.add_argument("--depths", type=int, nargs="+", default=[1, 2, 3, 4])
    parser.add_argument("--cycles", type=int, default=4, help="cycles of 16 colour-swapped pairs per depth")
    parser.add_argument("--plies", type=int, default=300, help="move cap of a game, in plies")
    parser.add_argument("--margin", type=int, default=7, help="material lead that wins at the cap")
    parser.add_argument("--seed", type=int, default=1, help="md-engine's Seed for the first game")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    fsf_path = find_fairy_stockfish(args.fairy_stockfish)
    if not fsf_path:
        print("fairy-stockfish is not installed (scripts/install_packages.sh fairy-stockfish)")
        return 1
    md = Engine("md-engine", [args.md_engine, "uci"])
    fsf = Engine("fairy-stockfish", [fsf_path])
    referee = Engine("referee", [fsf_path])
    handshake(md, VARIANT)
    handshake(fsf, VARIANT, ["setoption name Threads value 1"])
    handshake(referee, VARIANT)

    print(f"md-engine against Fairy-Stockfish, {VARIANT}, {args.cycles} x 16 colour-swapped pairs per depth, "
          f"cap {args.plies} plies, material margin {args.margin}")
    print("depth  games  W-D-L (md-engine)  score   Elo (95%)            ends")
    seed = args.seed
    try:
        for depth in args.depths:
            started = time.monotonic()
            pairs, tally, ends, plies = [], [0, 0, 0], {}, 0
            for cycle in range(args.cycles):
                for start in STARTS:
                    pair = 0.0
                    for md_is_cho in (True, False):
                        score, end, length = play(md, fsf, referee, start, md_is_cho, seed, depth, args)
                        seed += 1
                        pair += score
                        plies += length
                        tally[0 if score == 1 else 1 if score == 0.5 else 2] += 1
                        ends[end] = ends.get(end, 0) + 1
                        if args.verbose:
                            print(f"  depth {depth} cycle {cycle + 1} md {'CHO' if md_is_cho else 'HAN'}: "
                                  f"{score} ({end}, {length} plies)", flush=True)
                    pairs.append(pair)
            mean, centre, low, high = summary(pairs)
            games = len(pairs) * 2
            if centre is None:
                rating = f"{'<' if mean == 0 else '>'} {high if mean == 0 else low:+.0f}"
            else:
                rating = f"{centre:+.0f} ({low:+.0f} .. {high:+.0f})"
            how = ", ".join(f"{k} {v}" for k, v in sorted(ends.items()))
            print(f"{depth:5}  {games:5}  {tally[0]}-{tally[1]}-{tally[2]:<14} {mean * 100:5.1f}%  {rating:<20} "
                  f"{how}; {plies / games:.0f} plies a game, {time.monotonic() - started:.0f} s", flush=True)
    except Fault as fault:
        print(f"FAULT: {fault}")
        return 1
    finally:
        md.quit()
        fsf.quit()
        referee.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
