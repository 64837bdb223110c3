// Reads PGN files as Fairy-Stockfish (the ffish package) plays their SAN
// and prints, for each, the number of moves it took and the position after
// the last as "placement side", or "ILLEGAL <ply> <san>" at the first move
// it refuses. The moves are played under janggicasual, the rules without
// the facing-kings rule, as this game plays (ffish's own PGN reader would
// take "Janggi" for the rules with it).
//   node read_pgn.js FILE...
globalThis.fetch = undefined;
const fs = require('fs');
const ffish = require('ffish');

ffish.onRuntimeInitialized = () => {
  for (const file of process.argv.slice(2)) {
    const text = fs.readFileSync(file, 'utf8');
    const fen = /\[FEN "([^"]+)"\]/.exec(text)[1];
    const movetext = text.slice(text.indexOf('\n\n'));
    const words = movetext.replace(/\d+\.(\.\.)?/g, ' ').split(/\s+/);
    const sans = words.filter((w) => w.length > 0 && !['*', '1-0', '0-1', '1/2-1/2'].includes(w));
    const board = new ffish.Board('janggicasual', fen);
    let line = null;
    for (let i = 0; i < sans.length; ++i) {
      if (!board.pushSan(sans[i])) {
        line = 'ILLEGAL ' + i + ' ' + sans[i];
        break;
      }
    }
    if (line === null) line = sans.length + ' ' + board.fen().split(' ').slice(0, 2).join(' ');
    console.log(line);
    board.delete();
  }
};
