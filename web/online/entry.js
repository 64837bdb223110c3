// The bundle's entry: the link, as the program's broker link reaches it.
import * as link from './link.js';
globalThis.MaruOnline = link;
