// The web face's trv.decode in Node (V8, Chromium's engine) against the
// native trv_decode (face_decode_time) on the same pictures, in one run:
// native, then the face with its copies in and out (a fresh array of pixels
// for every call, as a caller keeps it), then native again, the faster
// native median the yardstick; the face both ways, its pixels in a new array
// and into an array the caller keeps. It reports; it asserts nothing about
// time.
//
//   node bench/face_node_bench.js NATIVE_TIMER SITE_FOLDER [ROUNDS [DECODES]] [PICTURE.trv...]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const source = path.resolve(__dirname, '..');
const DEFAULT_PICTURES = ['samples/test_card_200.trv', 'samples/gradients_400.trv', 'samples/mandelbrot_400.trv',
  'bench/pictures/busy_400.trv'].map((file) => path.join(source, file));

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function nativeMedian(timer, file, rounds, decodes) {
  return JSON.parse(execFileSync(timer, [file, String(rounds), String(decodes)], { encoding: 'utf8' })).medianMicroseconds;
}

// Microseconds per call of each way, the medians of `rounds` interleaved
// rounds of `decodes` calls.
function faceMedians(trv, bytes, rounds, decodes) {
  const kept = new Uint8Array(640 * 400);
  const ways = { fresh: () => trv.decode(bytes), into: () => trv.decode(bytes, { into: kept }) };
  const times = { fresh: [], into: [] };
  for (const name in ways) for (let i = 0; i < 50; i++) ways[name]();
  for (let round = 0; round < rounds; round++) {
    for (const name in ways) {
      const start = process.hrtime.bigint();
      for (let i = 0; i < decodes; i++) ways[name]();
      times[name].push(Number(process.hrtime.bigint() - start) / 1000 / decodes);
    }
  }
  return { fresh: median(times.fresh), into: median(times.into) };
}

function main() {
  const [timer, site, roundsText, decodesText, ...files] = process.argv.slice(2);
  if (!timer || !site) throw new Error('usage: node bench/face_node_bench.js NATIVE_TIMER SITE_FOLDER [ROUNDS [DECODES]] [PICTURE.trv...]');
  const trv = require(path.resolve(site, 'trv.js'));
  const rounds = Math.max(1, Number(roundsText) || 15);
  const decodes = Math.max(1, Number(decodesText) || 200);
  console.log('| picture | native trv_decode µs | trv.decode µs | into the caller\'s array µs | trv.decode / native | into / native |\n' +
    '|---|--:|--:|--:|--:|--:|');
  for (const file of files.length > 0 ? files : DEFAULT_PICTURES) {
    const bytes = new Uint8Array(fs.readFileSync(file));
    const before = nativeMedian(timer, file, rounds, decodes);
    const face = faceMedians(trv, bytes, rounds, decodes);
    const native = Math.min(before, nativeMedian(timer, file, rounds, decodes));
    console.log('| ' + path.basename(file) + ' | ' + native.toFixed(1) + ' | ' + face.fresh.toFixed(1) + ' | ' +
      face.into.toFixed(1) + ' | ' + (face.fresh / native).toFixed(2) + ' | ' + (face.into / native).toFixed(2) + ' |');
  }
}

try {
  main();
} catch (error) {
  console.error('face_node_bench: ' + error.message);
  process.exit(1);
}
