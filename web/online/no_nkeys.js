// In place of tweetnacl in the bundle: the NATS client needs it only to sign
// with nkeys, a way of logging in that the game's server does not use.
function unused() {
  throw new Error('nkey authentication is not built into this page');
}
const nacl = { randomBytes: unused, scalarMult: { base: unused }, box: Object.assign(unused, { open: unused }), sign: { keyPair: { fromSeed: unused }, detached: Object.assign(unused, { verify: unused }) } };
module.exports = nacl;
module.exports.default = nacl;
