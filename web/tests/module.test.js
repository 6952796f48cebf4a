// trv.js on its own, in Node: the WebAssembly decoder and encoder against the
// golden renderings of the native decoder, the reasons for bad input, and
// the memory a large input takes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const {
  site, source, samples, trvtool, BAD_ARGUMENT, cutShort, reasonFiles, loadModule, goldenPictures, readGolden,
} = require('./site.js');

const trv = loadModule();
const TRAILING_SAMPLE_BYTES = 5; // samples/edge/trailing_bytes.trv

function sameBytes(actual, expected, what) {
  assert.equal(actual.length, expected.length, what + ': length');
  const first = actual.findIndex((value, index) => value !== expected[index]);
  assert.equal(first, -1, what + ': first difference at byte ' + first);
}

test('every sample and edge stream decodes to its golden pixels', async (t) => {
  for (const picture of goldenPictures()) {
    await t.test(picture.name, () => {
      const bytes = fs.readFileSync(picture.file);
      const golden = readGolden(picture.golden, trv.colours);
      const decoded = trv.decode(new Uint8Array(bytes));
      assert.equal(decoded.width, 640);
      assert.equal(decoded.lines, golden.lines);
      assert.equal(decoded.lineScale, golden.lines === 200 ? 2 : 1);
      const trailing = picture.name === 'trailing_bytes.trv' ? TRAILING_SAMPLE_BYTES : 0;
      assert.equal(decoded.streamBytes, bytes.length - trailing);
      sameBytes(decoded.pixels, golden.pixels, picture.name);
    });
  }
});

// Both sides compress with the same libdeflate, built for x86-64 and for
// WebAssembly: the same picture must give the same file.
test('every picture\'s PNG is trvtool convert\'s file byte for byte, as shown and with the exact pixels', async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'trv-png-'));
  try {
    for (const picture of goldenPictures()) {
      await t.test(picture.name, () => {
        const bytes = new Uint8Array(fs.readFileSync(picture.file));
        for (const exactPixels of [false, true]) {
          const out = path.join(scratch, (exactPixels ? 'exact-' : 'shown-') + picture.name + '.png');
          execFileSync(trvtool, ['convert', '--force', '-o', out].concat(exactPixels ? ['--exact-pixels'] : [], [picture.file]));
          sameBytes(trv.png(bytes, { exactPixels }), fs.readFileSync(out), picture.name + (exactPixels ? ', exact pixels' : ', as shown'));
        }
      });
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

// The native build's golden streams (tests/windows/golden_streams.h: the
// turns of the decoder's ways and streams that repaint the picture over and
// over), whose DIBs its writer held to the reference model's.
test('the golden streams decode to the model\'s pixels', async (t) => {
  const folder = process.env.TRV_GOLDEN_STREAMS;
  if (!folder || !fs.existsSync(path.join(folder, 'index.txt'))) {
    t.skip('no golden streams (TRV_GOLDEN_STREAMS)');
    return;
  }
  const DIB_ROW_BYTES = 320;
  const cases = fs.readFileSync(path.join(folder, 'index.txt'), 'utf8').split('\n').filter(Boolean)
    .map((line) => line.split(' ')).filter(([name, status]) => status === '0' && !name.startsWith('sample-'));
  for (const [name] of cases) {
    await t.test(name, () => {
      const bits = fs.readFileSync(path.join(folder, name + '.bits.bin'));
      const lines = bits.length / DIB_ROW_BYTES;
      const expected = new Uint8Array(640 * lines);
      for (let y = 0; y < lines; y++) {
        for (let x = 0; x < 640; x++) {
          const byte = bits[(lines - 1 - y) * DIB_ROW_BYTES + (x >> 1)];
          expected[y * 640 + x] = x % 2 === 0 ? byte >> 4 : byte & 15;
        }
      }
      const stream = new Uint8Array(fs.readFileSync(path.join(folder, name + '.trv')));
      if (stream[0] > 3) {  // the face refuses what the probe refuses
        assert.throws(() => trv.decode(stream));
        return;
      }
      const decoded = trv.decode(stream);
      assert.equal(decoded.lines, lines);
      sameBytes(decoded.pixels.subarray(0, expected.length), expected, name);
    });
  }
});

test('a stream cut short at any length is refused with the library\'s sentence', async (t) => {
  for (const name of ['test_card_200.trv', 'edge/header_1.tr4', 'edge/out_of_grid.trv']) {
    await t.test(name, () => {
      const bytes = new Uint8Array(fs.readFileSync(path.join(samples, name)));
      for (let length = 1; length < bytes.length; length++) {
        assert.throws(() => trv.decode(bytes.subarray(0, length)), { message: cutShort(length) }, 'length ' + length);
      }
    });
  }
});

test('the files every front end is tested with get the same sentence here', async (t) => {
  for (const { name, file, sentence } of reasonFiles()) {
    await t.test(name, () => {
      const bytes = new Uint8Array(fs.readFileSync(file));
      if (sentence) assert.throws(() => trv.decode(bytes), { message: sentence });
      else assert.equal(trv.decode(bytes).lines, 200);
    });
  }
  await t.test('not a Uint8Array', () => assert.throws(() => trv.decode([0, 255]), TypeError));
});

// 60,000 groups that paint nothing (header 0, a pattern, no regions, no
// cells), then the fill: every cell blue. Its stream is longer than the part
// of a file that is decoded first.
function longStream() {
  const groups = 60000, emptyGroup = [0, 0, 0, 0, 0xff, 0xff], fill = [0xff, 0, 0];
  const stream = new Uint8Array(groups * emptyGroup.length + 1 + 16000 * fill.length);
  for (let group = 0; group < groups; group++) stream.set(emptyGroup, group * emptyGroup.length);
  stream[groups * emptyGroup.length] = 0xff;
  for (let cell = 0; cell < 16000; cell++) stream.set(fill, groups * emptyGroup.length + 1 + cell * fill.length);
  return stream;
}

test('inputs up to the limit decode without the module\'s memory growing for their trailing data', async (t) => {
  const before = trv.memoryBytes;
  await t.test('a picture and trailing data up to the limit', () => {
    const bytes = fs.readFileSync(path.join(samples, 'gradients_200.trv'));
    const padded = new Uint8Array(trv.maxInputBytes).fill(0xa5);
    padded.set(bytes);
    const decoded = trv.decode(padded);
    assert.equal(decoded.streamBytes, bytes.length);
    sameBytes(decoded.pixels, trv.decode(new Uint8Array(bytes)).pixels, 'padded');
    assert.equal(trv.memoryBytes, before, 'memory grown');
  });
  await t.test('a stream that runs past the part decoded first', () => {
    const stream = longStream();
    const padded = new Uint8Array(stream.length + 1000);
    padded.set(stream);
    const decoded = trv.decode(padded);
    assert.equal(decoded.streamBytes, stream.length);
    assert.ok(decoded.pixels.every((colour) => colour === 1), 'every pixel blue');
    assert.throws(() => trv.decode(stream.subarray(0, stream.length - 1)), { message: cutShort(stream.length - 1) });
  });
  await t.test('one byte more than the limit: refused unread', () => {
    const huge = new Uint8Array(trv.maxInputBytes + 1);
    assert.throws(() => trv.decode(huge), { message: /larger than 16 MiB/ });
    assert.throws(() => trv.png(huge), { message: /larger than 16 MiB/ });
    assert.throws(() => trv.checkSize(2 ** 40), { message: /larger than 16 MiB/ });
    assert.doesNotThrow(() => trv.checkSize(trv.maxInputBytes));
  });
  assert.equal(trv.maxInputBytes, 16 * 1024 * 1024);
});

test('pixels into an array the caller keeps, also once the module\'s memory has grown', () => {
  const kept = new Uint8Array(640 * 400);
  const decodeBoth = (name, what) => {
    const bytes = new Uint8Array(fs.readFileSync(path.join(samples, name)));
    const fresh = trv.decode(bytes);
    const into = trv.decode(bytes, { into: kept });
    assert.equal(into.pixels.buffer, kept.buffer, what + ': the caller\'s own array');
    assert.equal(into.pixels.length, 640 * fresh.lines, what);
    sameBytes(into.pixels, fresh.pixels, what);
    sameBytes(fresh.pixels, readGolden(path.join(samples, name.replace('.trv', '.png')), trv.colours).pixels, what);
  };
  decodeBoth('test_card_400.trv', 'before');
  const grownFrom = trv.memoryBytes;
  const stream = longStream();
  const large = new Uint8Array(stream.length + 8 * 1024 * 1024);
  large.set(stream);
  assert.equal(trv.decode(large).streamBytes, stream.length);
  assert.ok(trv.memoryBytes > grownFrom, 'the whole file copied in grows the memory');
  decodeBoth('test_card_400.trv', 'after');
  decodeBoth('gradients_200.trv', 'a 200-line picture after');
  assert.throws(() => trv.decode(new Uint8Array(1), { into: new Uint8Array(640 * 400 - 1) }), TypeError);
  assert.throws(() => trv.decode(new Uint8Array(1), { into: [] }), TypeError);
});

test('encoding gives back the samples\' own streams, and decodes to the same pixels', async (t) => {
  for (const picture of goldenPictures()) {
    await t.test(picture.name, () => {
      const golden = readGolden(picture.golden, trv.colours);
      const stream = trv.encode(golden.pixels, golden.lines);
      if (path.dirname(picture.file) === samples) sameBytes(stream, fs.readFileSync(picture.file), 'stream');
      const decoded = trv.decode(stream);
      assert.equal(decoded.lines, golden.lines);
      sameBytes(decoded.pixels, golden.pixels, 'round trip');
    });
  }
});

test('encoding refuses what is not a picture', async (t) => {
  const valid = new Uint8Array(640 * 200);
  const outOfRange = valid.slice();
  outOfRange[1234] = 8;
  const cases = [
    ['300 lines', new Uint8Array(640 * 300), 300, BAD_ARGUMENT],
    ['200.5 lines, with as many pixels', new Uint8Array(640 * 200.5), 200.5, BAD_ARGUMENT],
    ['"200" lines', valid, '200', BAD_ARGUMENT],
    ['too few pixels for 200 lines', new Uint8Array(640 * 199), 200, BAD_ARGUMENT],
    ['400 lines of 200-line pixels', valid, 400, BAD_ARGUMENT],
    ['a colour above 7', outOfRange, 200, BAD_ARGUMENT],
  ];
  for (const [label, pixels, lines, message] of cases) {
    await t.test(label, () => assert.throws(() => trv.encode(pixels, lines), { message }));
  }
  await t.test('not a Uint8Array', () => assert.throws(() => trv.encode(Array.from(valid), 200), TypeError));
});

test('the colours, the version and the ES module', async () => {
  assert.deepEqual(trv.colours.map((rgb) => rgb.slice()), [
    [0, 0, 0], [0, 0, 255], [255, 0, 0], [255, 0, 255], [0, 255, 0], [0, 255, 255], [255, 255, 0], [255, 255, 255],
  ]);
  const project = fs.readFileSync(path.join(source, 'CMakeLists.txt'), 'utf8').match(/project\(iftrv VERSION ([0-9.]+)/);
  assert.equal(trv.version, project[1]);
  const module = await import(pathToFileURL(path.join(site, 'trv.mjs')).href);
  assert.equal(module.decode, trv.decode);
  assert.equal(module.png, trv.png);
  assert.equal(module.encode, trv.encode);
  assert.equal(module.colours, trv.colours);
});
