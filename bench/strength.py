#!/usr/bin/env python3
"""Strength of the game's computer and of md's levels, in matches.

A player is one of:
  md              md-engine uci, whose every answer is the game's computer's
                  choice (its Seed changes every game);
  level:N         Fairy-Stockfish with md --level=N's options and go
                  arguments, read from the level table (src/game/levels.cpp);
  fsf:S:GO        Fairy-Stockfish with Skill Level S and `go GO`, e.g.
                  fsf:-5:depth 1 or fsf:20:movetime 100 (a setting tried
                  before it goes into the table).
Each pairing (--pair A B, repeatable; scored for A) gets colour-swapped pairs
over the sixteen formation pairs (the four horse/elephant formations of each
side) under janggicasual, the game's own rules: a cycle is 16 pairs, 32
games. --pairs-per-pairing plays fewer than a whole cycle (taken in the
formations' order). A third Fairy-Stockfish referees every move (`go perft
1`); an illegal move by either side stops the run. --depths D... is the
older form: md against Fairy-Stockfish at full skill and `go depth D`,
scored for md.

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

For each pairing it prints games, A's wins/draws/losses, its score, the Elo
difference (A minus B) with its 95% error from the pairs (pentanomial), how
the games ended, and the longest and median answer of each side that is not
md. With a score of 0 or 1 the difference has no finite estimate and only the
bound from the error is given. --jobs N plays N pairs at once, each process
with its own engines (Threads 1 each).

    bench/strength.py --md-engine build/bin/md-engine --depths 1 2 3 4 --cycles 4
    bench/strength.py --jobs 5 --cycles 2 --pair level:1 md --pair level:2 level:1
"""

import argparse
import math
import multiprocessing
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "uci"))
from match import (Engine, Fault, STARTS, fen_after, find_fairy_stockfish, handshake, in_check,  # noqa: E402
                   legal_moves, position_command)

VALUES = {"r": 13, "c": 7, "n": 5, "b": 3, "a": 3, "p": 2, "k": 0}
VARIANT = "janggicasual"
LEVEL_TABLE = os.path.join(HERE, "..", "src", "game", "levels.cpp")


def read_levels(path=LEVEL_TABLE):
    """The level table: {N: (skill, go)}, from the rows {N, SKILL, "GO"}."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rows = re.findall(r"\{\s*(\d+)\s*,\s*(-?\d+)\s*,\s*\"([^\"]+)\"\s*\}", text)
    return {int(n): (int(skill), go) for n, skill, go in rows}


def player_settings(text, levels):
    """(name, is_md, setoption lines, go) of a player's text."""
    if text == "md":
        return text, True, [], "go"
    if text.startswith("level:"):
        n = int(text.split(":", 1)[1])
        if n not in levels:
            raise SystemExit(f"no level {n} in {LEVEL_TABLE}")
        skill, go = levels[n]
    elif text.startswith("fsf:"):
        _, skill, go = text.split(":", 2)
        skill = int(skill)
    else:
        raise SystemExit(f"not a player: {text} (md, level:N or fsf:SKILL:GO)")
    return text, False, [f"setoption name Skill Level value {skill}"], f"go {go}"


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


class Player:
    def __init__(self, text, levels, md_path, fsf_path):
        self.name, self.is_md, options, self.go = player_settings(text, levels)
        if self.is_md:
            self.engine = Engine("md-engine", [md_path, "uci"])
            handshake(self.engine, VARIANT)
        else:
            self.engine = Engine(text, [fsf_path])
            handshake(self.engine, VARIANT, ["setoption name Threads value 1"] + options)

    def new_game(self, seed):
        if self.is_md:
            self.engine.send(f"setoption name Seed value {seed}")
        self.engine.send("ucinewgame")


def play(a, b, referee, start, a_is_cho, seed, args, answers):
    """A's score (1, 0.5, 0), how the game ended and its plies; each answer's
    time in seconds goes into answers[name]."""
    a.new_game(seed)
    b.new_game(seed)
    moves = []
    for ply in range(args.plies):
        cho_to_move = ply % 2 == 0
        a_to_move = cho_to_move == a_is_cho
        mover = a if a_to_move else b
        short = position_command(start, moves, whole=False)
        legal = legal_moves(referee, short)
        if not legal:
            if in_check(referee, short):
                return (0.0 if a_to_move else 1.0), "mate", ply
            return 0.5, "two passes", ply
        whole = position_command(start, moves)
        asked = time.monotonic()
        move, lines = best_move(mover.engine, whole, mover.go)
        answers.setdefault(mover.name, []).append(time.monotonic() - asked)
        if mover.is_md:
            if any(l.startswith("info string the computer's choice") for l in lines):
                return (0.0 if a_to_move else 1.0), "computer's own choice loses", ply
            for l in lines:
                if l.startswith("info string"):
                    raise Fault(f"md-engine refused the position: {l}")
        if move not in legal:
            raise Fault(f"{mover.name} played {move}, not legal in '{whole}'")
        moves.append(move)
    lead = material(fen_after(start, moves)) * (1 if a_is_cho else -1)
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


# --- one process's engines, kept for the pairs it plays ----------------------
WORKER = {}


def worker_start(args, levels, fsf_path):
    WORKER.update(args=args, levels=levels, fsf=fsf_path, players={})
    WORKER["referee"] = Engine("referee", [fsf_path])
    handshake(WORKER["referee"], VARIANT)


def worker_player(text):
    players = WORKER["players"]
    if text not in players:
        players[text] = Player(text, WORKER["levels"], WORKER["args"].md_engine, WORKER["fsf"])
    return players[text]


def play_pair(task):
    """One colour-swapped pair of a pairing: (pairing, pair score, [(score,
    end, plies)], answers), or (pairing, fault text)."""
    pairing, a_text, b_text, start, seed = task
    args = WORKER["args"]
    answers = {}
    try:
        a, b = worker_player(a_text), worker_player(b_text)
        games = []
        for i, a_is_cho in enumerate((True, False)):
            games.append(play(a, b, WORKER["referee"], start, a_is_cho, seed + i, args, answers))
            if args.verbose:
                score, end, length = games[-1]
                print(f"  {a_text} against {b_text}, {a_text} {'CHO' if a_is_cho else 'HAN'}: {score} "
                      f"({end}, {length} plies)", flush=True)
    except Fault as fault:
        return pairing, str(fault)
    return pairing, sum(g[0] for g in games), games, answers


def report(a_text, b_text, results, seconds):
    pairs, tally, ends, plies, answers = [], [0, 0, 0], {}, 0, {}
    for pair, games, times in results:
        pairs.append(pair)
        for score, end, length in games:
            tally[0 if score == 1 else 1 if score == 0.5 else 2] += 1
            ends[end] = ends.get(end, 0) + 1
            plies += length
        for name, t in times.items():
            answers.setdefault(name, []).extend(t)
    mean, centre, low, high = summary(pairs)
    games = len(pairs) * 2
    if centre is None:
        rating = f"{'<' if mean == 0 else '>'} {high if mean == 0 else low:+.0f}"
    else:
        rating = f"{centre:+.0f} ({low:+.0f} .. {high:+.0f})"
    how = ", ".join(f"{k} {v}" for k, v in sorted(ends.items()))
    timing = "; ".join(f"{name} answers: longest {max(t):.2f} s, median {statistics.median(t):.3f} s"
                       for name, t in sorted(answers.items()) if name != "md")
    print(f"{a_text} against {b_text}: {games} games, {tally[0]}-{tally[1]}-{tally[2]}, {mean * 100:.1f}%, "
          f"Elo {rating}; {how}; {plies / games:.0f} plies a game, {seconds:.0f} s", flush=True)
    if timing:
        print(f"    {timing}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--md-engine", default="build/bin/md-engine")
    parser.add_argument("--fairy-stockfish", default=None)
    parser.add_argument("--pair", nargs=2, action="append", metavar=("A", "B"), help="a pairing, scored for A")
    parser.add_argument("--depths", type=int, nargs="+", default=None)
    parser.add_argument("--cycles", type=int, default=4, help="cycles of 16 colour-swapped pairs per pairing")
    parser.add_argument("--pairs-per-pairing", type=int, default=None, help="instead of whole cycles")
    parser.add_argument("--plies", type=int, default=300, help="move cap of a game, in plies")
    parser.add_argument("--margin", type=int, default=7, help="material lead that wins at the cap")
    parser.add_argument("--seed", type=int, default=1, help="md-engine's Seed for the first game")
    parser.add_argument("--jobs", type=int, default=1, help="pairs played at once")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    fsf_path = find_fairy_stockfish(args.fairy_stockfish)
    if not fsf_path:
        print("fairy-stockfish is not installed (scripts/install_packages.sh fairy-stockfish)")
        return 1
    levels = read_levels()
    pairings = [tuple(p) for p in args.pair or []]
    pairings += [("md", f"fsf:20:depth {d}") for d in args.depths or ([] if pairings else [1, 2, 3, 4])]
    for a_text, b_text in pairings:
        player_settings(a_text, levels)
        player_settings(b_text, levels)
    count = args.pairs_per_pairing or args.cycles * len(STARTS)

    tasks, seed = [], args.seed
    for index, (a_text, b_text) in enumerate(pairings):
        for k in range(count):
            tasks.append((index, a_text, b_text, STARTS[k % len(STARTS)], seed))
            seed += 2
    print(f"{VARIANT}, {count} colour-swapped pairs per pairing, cap {args.plies} plies, "
          f"material margin {args.margin}, {args.jobs} at once", flush=True)
    started = time.monotonic()
    results = {i: [] for i in range(len(pairings))}
    done = {i: 0 for i in range(len(pairings))}
    with multiprocessing.Pool(args.jobs, worker_start, (args, levels, fsf_path)) as pool:
        for got in pool.imap_unordered(play_pair, tasks):
            if len(got) == 2:
                print(f"FAULT: {got[1]}")
                pool.terminate()
                return 1
            index, pair, games, answers = got
            results[index].append((pair, games, answers))
            done[index] += 1
            if done[index] == count:
                report(*pairings[index], results[index], time.monotonic() - started)
    return 0


if __name__ == "__main__":
    sys.exit(main())
