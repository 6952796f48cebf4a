// trv.js as an ES module: import { decode, png, encode, colours } from './trv.mjs'.
import './trv.js';

export const { decode, thumbnail, png, encode, make, checkSize, maxInputBytes, colours, version } = globalThis.trv;
