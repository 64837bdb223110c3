// Writes random janggi games as Fairy-Stockfish (the ffish package) notates
// them: for each game its start FEN, then every ply as
//   UCI-move SAN janggi-notation
// The converter's tests read the file and compare their own SAN and .gib
// squares with these. The games avoid two passes in a row (after which
// Fairy-Stockfish ends a game and this game plays on) and are played in
// janggicasual, which has no facing-kings rule, as this game has none.
//   npm install && node make_fixtures.js OUT
// ffish's loader fetches its .wasm file when fetch exists; in Node it must
// read the file from disk instead.
globalThis.fetch = undefined;
const fs = require('fs');
const ffish = require('ffish');

// A small fixed generator, so the fixture is the same on every run.
let seed = 20261224;
function random(n) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return Math.floor((seed / 2147483648) * n);
}

const wings = ['NB', 'BN'];
function formation(cho, han) {
  // files b, c, g, h of each back rank; cho/han index 0..3 (left wing, right wing)
  const c = wings[cho >> 1] + 'A1A' + wings[cho & 1];
  const h = wings[han >> 1] + 'A1A' + wings[han & 1];
  return 'r' + h.toLowerCase() + 'r/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/R' + c + 'R w - - 0 1';
}

const starts = [];
for (let cho = 0; cho < 4; ++cho) for (let han = 0; han < 4; ++han) starts.push(formation(cho, han));
starts.push('rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR b - - 0 1');
// Edited positions with few pieces: checks, mates and crowded targets.
starts.push('3k5/9/9/9/9/9/9/9/4K4/R3R4 w - - 0 1');
starts.push('4k4/4a4/9/9/9/9/9/9/3NK4/1N7 w - - 0 1');
starts.push('3aka3/9/4c4/9/9/9/9/2R3R2/4K4/3A1A3 b - - 0 1');
starts.push('4k4/9/9/9/P1P1P1P1P/p1p1p1p1p/9/9/4K4/9 w - - 0 1');
starts.push('r3k3r/9/9/9/9/9/9/9/4K4/R2C4R w - - 0 1');

const isPass = (m) => /^([a-i][0-9]+)\1$/.test(m);

const out = [];
ffish.onRuntimeInitialized = () => {
  let games = 0;
  for (const start of starts) {
    const rounds = start.startsWith('rn') || start.startsWith('rb') ? 3 : 6;
    for (let round = 0; round < rounds; ++round) {
      const board = new ffish.Board('janggicasual', start);
      out.push('game ' + start);
      let lastPass = false;
      const length = 40 + random(80);
      for (let ply = 0; ply < length; ++ply) {
        const legal = board.legalMoves().split(' ').filter((m) => m.length > 0);
        let moves = legal.filter((m) => !(lastPass && isPass(m)));
        if (moves.length === 0) break;
        // Captures and checks now and then, so x, + and # come up.
        const captures = moves.filter((m) => board.isCapture(m));
        if (captures.length > 0 && random(3) === 0) moves = captures;
        const m = moves[random(moves.length)];
        out.push(m + ' ' + board.sanMove(m) + ' ' + board.sanMove(m, ffish.Notation.JANGGI));
        board.push(m);
        lastPass = isPass(m);
      }
      board.delete();
      ++games;
    }
  }
  fs.writeFileSync(process.argv[2], out.join('\n') + '\n');
  console.log(games + ' games');
};
