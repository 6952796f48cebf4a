// Two web builds' trv_decode side by side in one Node process (V8, the
// engine of Chromium), in interleaved rounds; both must give the same pixels
// before anything is timed.
//
//   node bench/compare_web_builds.js BEFORE/trv.js AFTER/trv.js ROUNDS PICTURE.trv...
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const DECODES_PER_ROUND = 50;
// trv.h's trv_picture: width, lines, line_scale, reserved, stream_bytes, then the pixels.
const PIXELS_AT = 24;
const PIXEL_BYTES = 640 * 400;

// trv.js's module factory, which a page finds global (Node's require gives
// only the script face built on it).
function loadBuild(file) {
  const source = fs.readFileSync(file, 'utf8') + '\nreturn createTrvModule;';
  const factory = new Function('module', 'require', '__filename', '__dirname', source)(
    { exports: {} }, require, path.resolve(file), path.dirname(path.resolve(file)));
  const module = {};
  factory(module);
  return module;
}

function prepare(module, stream) {
  const data = module._malloc(stream.length);
  module.HEAPU8.set(stream, data);
  return { module, data, length: stream.length, picture: module._malloc(PIXELS_AT + PIXEL_BYTES) };
}

function decode(run) {
  return run.module._trv_decode(run.data, run.length, run.picture);
}

function pixels(run) {
  const start = run.picture + PIXELS_AT;
  return Buffer.from(run.module.HEAPU8.subarray(start, start + PIXEL_BYTES));
}

function main() {
  const [before, after, roundsText, ...pictures] = process.argv.slice(2);
  if (!after || pictures.length === 0) throw new Error('usage: node bench/compare_web_builds.js BEFORE/trv.js AFTER/trv.js ROUNDS PICTURE.trv...');
  const builds = [loadBuild(before), loadBuild(after)];
  const rounds = Math.max(1, Number(roundsText));
  console.log('| picture | web before µs | web after µs | before / after |\n|---|--:|--:|--:|');
  for (const file of pictures) {
    const stream = fs.readFileSync(file);
    const runs = builds.map((module) => prepare(module, stream));
    runs.forEach(decode);
    if (!pixels(runs[0]).equals(pixels(runs[1]))) throw new Error(file + ': the builds decode it differently');
    const fastest = [Infinity, Infinity];
    for (let round = 0; round < rounds; round++) {
      for (let turn = 0; turn < 2; turn++) {
        const which = (round + turn) % 2;
        const start = process.hrtime.bigint();
        for (let i = 0; i < DECODES_PER_ROUND; i++) decode(runs[which]);
        fastest[which] = Math.min(fastest[which], Number(process.hrtime.bigint() - start) / 1000 / DECODES_PER_ROUND);
      }
    }
    console.log('| ' + path.basename(file) + ' | ' + fastest[0].toFixed(1) + ' | ' + fastest[1].toFixed(1) + ' | ' +
      (fastest[0] / fastest[1]).toFixed(2) + ' |');
  }
}

try {
  main();
} catch (error) {
  console.error('compare_web_builds: ' + error.message);
  process.exit(1);
}
