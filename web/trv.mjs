// trv.js as an ES module: import { decode, encode, colours } from './trv.mjs'.
import './trv.js';

export const { decode, encode, colours, version } = globalThis.trv;
