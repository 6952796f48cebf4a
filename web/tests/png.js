// A small PNG reader for the tests: 8-bit grey, RGB, RGBA and palette images
// of 1 to 8 bits, not interlaced; enough for the golden files and for what a
// browser's canvas writes.
'use strict';
const zlib = require('node:zlib');

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function chunks(png) {
  if (!png.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
  const found = [];
  for (let at = 8; at + 12 <= png.length;) {
    const length = png.readUInt32BE(at);
    found.push({ type: png.toString('latin1', at + 4, at + 8), data: png.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return found;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the per-row filters; returns the rows' bytes without filter bytes.
function unfilter(raw, rowBytes, height, pixelBytes) {
  const out = Buffer.alloc(rowBytes * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (rowBytes + 1)];
    const row = raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1));
    for (let x = 0; x < rowBytes; x++) {
      const left = x >= pixelBytes ? out[y * rowBytes + x - pixelBytes] : 0;
      const up = y > 0 ? out[(y - 1) * rowBytes + x] : 0;
      const upLeft = y > 0 && x >= pixelBytes ? out[(y - 1) * rowBytes + x - pixelBytes] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      out[y * rowBytes + x] = (row[x] + predictor) & 0xff;
    }
  }
  return out;
}

// { width, height, rgb: Buffer (3 bytes a pixel), physical: { x, y, unit } or null }
function readPng(png) {
  const all = chunks(png);
  const header = all.find((chunk) => chunk.type === 'IHDR').data;
  const width = header.readUInt32BE(0), height = header.readUInt32BE(4);
  const depth = header[8], colourType = header[9];
  if (header[12] !== 0 || (depth !== 8 && colourType !== 3)) throw new Error('unsupported PNG layout');
  const channels = CHANNELS[colourType];
  const rowBytes = Math.ceil((width * channels * depth) / 8);
  const data = zlib.inflateSync(Buffer.concat(all.filter((chunk) => chunk.type === 'IDAT').map((chunk) => chunk.data)));
  const rows = unfilter(data, rowBytes, height, Math.max(1, (channels * depth) >> 3));
  const palette = (all.find((chunk) => chunk.type === 'PLTE') || {}).data;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const target = (y * width + x) * 3;
      if (colourType === 3) {
        const bit = x * depth;
        const index = (rows[y * rowBytes + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgb, target, index * 3, index * 3 + 3);
      } else {
        const source = y * rowBytes + x * channels;
        const grey = channels < 3;
        rgb[target] = rows[source];
        rgb[target + 1] = rows[source + (grey ? 0 : 1)];
        rgb[target + 2] = rows[source + (grey ? 0 : 2)];
      }
    }
  }
  const physical = all.find((chunk) => chunk.type === 'pHYs');
  return {
    width, height, rgb,
    physical: physical ? { x: physical.data.readUInt32BE(0), y: physical.data.readUInt32BE(4), unit: physical.data[8] } : null,
  };
}

// The image's pixels as colour numbers of `colours` (8 RGB triples); throws
// on a pixel of any other colour.
function colourNumbers(image, colours) {
  const numbers = new Map(colours.map((rgb, colour) => [rgb.join(','), colour]));
  const pixels = new Uint8Array(image.width * image.height);
  for (let i = 0; i < pixels.length; i++) {
    const key = [image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]].join(',');
    if (!numbers.has(key)) throw new Error('pixel ' + i + ' has colour ' + key);
    pixels[i] = numbers.get(key);
  }
  return pixels;
}

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// An 8-bit RGB PNG of `rgb` (3 bytes a pixel), or with `alpha` an RGBA PNG
// of `rgb` (4 bytes a pixel); every row unfiltered.
function writeRgbPng(width, height, rgb, { alpha = false } = {}) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = alpha ? 6 : 2;
  const row = width * (alpha ? 4 : 3);
  const rows = Buffer.alloc((row + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(rows, y * (row + 1) + 1, y * row, (y + 1) * row);
  return Buffer.concat([SIGNATURE, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

module.exports = { readPng, colourNumbers, writeRgbPng };
