#!/usr/bin/env python3
"""Splits the page's program in two: md.wasm, which every visit loads, and
online/md-online.wasm, the code that only an online game runs.

  split_online.py --full LINKED.wasm --reference REFERENCE.wasm
                  --entries online_entries.txt --primary md.wasm
                  --secondary md-online.wasm [--list FUNCTIONS.txt]

LINKED.wasm is the program as linked, with its function names; REFERENCE.wasm
the same program linked without the online code's objects (never run: only
its table is read). A function goes into the online module when nothing
reaches it from md.wasm's own roots: its exports (but for the entries of
online_entries.txt), the functions in its table that the reference's table
holds as well (a function whose address only the online code takes is not
a root), and every direct call from a kept function (but calls into entries,
and calls from guards). binaryen's wasm-split then moves those functions,
leaving a placeholder in md.wasm's table for each; the online module fills
those slots when it is instantiated. Both outputs are written without names.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What emscripten's output uses; wasm-split validates against it.
FEATURES = ['--enable-mutable-globals', '--enable-sign-ext']


def tool(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f'split_online.py: no {name} (binaryen) on the PATH')
    return path


def unescape(name):
    # binaryen prints a name's other characters as \XX.
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


def base(name):
    # A name made unique gets .N appended.
    return re.sub(r'\.[0-9]+$', '', name)


def read_module(path, workdir):
    """The module's functions (name: names it calls directly), in order, its
    exported functions, its table's functions and its start function; names
    as binaryen prints them."""
    text = os.path.join(workdir, os.path.basename(path) + '.wat')
    subprocess.run([tool('wasm-dis'), path, '-o', text] + FEATURES, check=True)
    calls, order, exports, table = {}, [], [], []
    current = None
    with open(text, encoding='utf-8', errors='replace') as wat:
        for line in wat:
            line = line.rstrip('\n')
            found = re.match(r' \(func \$(\S+)', line)
            if found:
                current = found.group(1)
                calls[current] = set()
                order.append(current)
                continue
            if line.startswith(' (elem'):
                table += re.findall(r'\$([^ ()]+)', line)
                current = None
                continue
            found = re.match(r' \((?:export "[^"]*" \(func|start) \$([^ ()]+)\)', line)
            if found:
                exports.append(found.group(1))
                current = None
                continue
            if current is not None:
                calls[current].update(re.findall(r'\((?:return_)?call \$([^ ()]+)', line))
    return calls, order, exports, table


def read_entries(path):
    entries, guards = [], []
    with open(path, encoding='utf-8') as lines:
        for line in lines:
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) != 2 or words[1] not in ('entry', 'guard'):
                sys.exit(f'split_online.py: {path}: "{line.strip()}" is not NAME entry|guard')
            (entries if words[1] == 'entry' else guards).append(words[0])
    return entries, guards


def demangle(names):
    filt = shutil.which('llvm-cxxfilt-14') or shutil.which('llvm-cxxfilt') or tool('c++filt')
    out = subprocess.run([filt], input='\n'.join(names) + '\n', capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    for name in ('full', 'reference', 'entries', 'primary', 'secondary'):
        parser.add_argument('--' + name, required=True)
    parser.add_argument('--list', help='where to write the names of the functions moved')
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as workdir:
        calls, order, exports, table = read_module(args.full, workdir)
        _, _, _, reference_table = read_module(args.reference, workdir)
        entry_names, guard_names = read_entries(args.entries)

        by_name = {}
        for name in order:
            by_name.setdefault(unescape(name), name)
        def linked(names, kind):
            found = []
            for mangled, plain in zip(names, demangle(names)):
                if plain not in by_name:
                    sys.exit(f'split_online.py: the {kind} {mangled} ({plain}) is not in {args.full}')
                found.append(by_name[plain])
            return set(found)
        entries = linked(entry_names, 'entry')
        guards = linked(guard_names, 'guard')

        # Table slots the rest of the program fills as well are roots.
        shared = {base(unescape(name)) for name in reference_table}
        roots = [f for f in exports if f not in entries] + [f for f in table if base(unescape(f)) in shared]
        kept = set()
        todo = list(roots)
        while todo:
            f = todo.pop()
            if f in kept or f not in calls:  # (not in calls: an import)
                continue
            kept.add(f)
            if f not in guards:
                todo.extend(c for c in calls[f] if c not in entries)
        moved = [f for f in order if f not in kept]
        if not moved:
            sys.exit('split_online.py: nothing to move into the online module')

        listing = args.list or os.path.join(workdir, 'moved.txt')
        with open(listing, 'w', encoding='utf-8') as out:
            out.write(''.join(f + '\n' for f in moved))
        split = subprocess.run([tool('wasm-split'), args.full, '--split-funcs=@' + listing,
                                '-o1', args.primary, '-o2', args.secondary] + FEATURES,
                               capture_output=True, text=True)
        # A name it does not find is only a warning to wasm-split.
        if split.returncode != 0 or split.stderr.strip():
            sys.exit('split_online.py: wasm-split: ' + (split.stderr.strip() or f'exit {split.returncode}'))
    print(f'split_online.py: {len(moved)} of {len(order)} functions into {os.path.basename(args.secondary)} '
          f'({os.path.getsize(args.primary)} + {os.path.getsize(args.secondary)} bytes)')


if __name__ == '__main__':
    main()
