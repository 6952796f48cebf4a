// The viewer page in Debian's Chromium, opened from disk: the gallery against
// the golden renderings, bad files' cards, the thumbnails, the large view and
// its keys, the PNG downloads against trvtool's, a folder saved as a zip,
// and "Make a TRV".
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  site, samples, trvtool, reasonFiles, loadModule, goldenPictures, readGolden, launchBrowser, pageAddress, fileTransfer,
  dropTransfer, thousandFilesAndSlowPicture,
} = require('./site.js');
const { readPng, writeRgbPng } = require('./png.js');
const { readZip } = require('./zip.js');

const trv = loadModule();
const pictures = goldenPictures();
const reasons = reasonFiles();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'trv-web-'));
const problems = [];
let browser;
let page;

function card(name) {
  return page.locator('#gallery .card[data-name="' + name + '"]');
}

// A canvas's pixels as the PNG the browser makes of it.
async function canvasImage(selector) {
  const address = await page.locator(selector).evaluate((canvas) => canvas.toDataURL('image/png'));
  return readPng(Buffer.from(address.split(',')[1], 'base64'));
}

function sameRgb(actual, expected, what) {
  assert.equal(actual.length, expected.length, what + ': size');
  assert.ok(actual.equals(expected), what + ': pixels differ');
}

async function downloadOf(click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

function orderedNames() {
  return page.locator('#gallery .card[data-status="ok"]').evaluateAll((cards) => cards.map((node) => node.dataset.name));
}

// The large view's canvas once it holds `name`'s picture.
async function largeImage(name) {
  await page.locator('#large-canvas[data-shown="' + name + '"]').waitFor();
  return canvasImage('#large-canvas');
}

// The golden rendering as shown: a 200-line picture with each line twice.
function shownRgb(golden) {
  const row = 640 * 3;
  return Buffer.concat(Array.from({ length: 400 }, (_, y) => {
    const line = golden.lines === 200 ? y >> 1 : y;
    return golden.rgb.subarray(line * row, (line + 1) * row);
  }));
}

// What trvtool convert writes for the same picture.
function trvtoolPng(file, exactPixels) {
  const out = path.join(scratch, 'trvtool-' + path.basename(file) + '.png');
  execFileSync(trvtool, ['convert', '--force', '-o', out].concat(exactPixels ? ['--exact-pixels'] : [], [file]));
  return fs.readFileSync(out);
}

// Runs in the page before its own scripts: counts, as `madeOnPage`, the
// WebAssembly the page's own thread compiles or starts and the workers it
// starts. A worker has globals of its own, which this leaves alone.
function countMadeOnPage() {
  const made = { webAssembly: 0, workers: 0 };
  window.madeOnPage = made;
  const counted = (what, key) => new Proxy(what, {
    construct: (target, args, newTarget) => (made[key]++, Reflect.construct(target, args, newTarget)),
    apply: (target, self, args) => (made[key]++, Reflect.apply(target, self, args)),
  });
  for (const name of ['Module', 'Instance', 'compile', 'instantiate', 'compileStreaming', 'instantiateStreaming']) {
    if (WebAssembly[name]) WebAssembly[name] = counted(WebAssembly[name], 'webAssembly');
  }
  window.Worker = counted(window.Worker, 'workers');
}

before(async () => {
  browser = await launchBrowser();
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push('console: ' + message.text()));
  page.on('request', (request) => /^(file|data|blob):/.test(request.url()) || problems.push('request: ' + request.url()));
  await page.addInitScript(countMadeOnPage);
  await page.goto(pageAddress());
  const files = pictures.map((picture) => picture.file).concat(reasons.map((reason) => reason.file));
  await page.setInputFiles('#open-files', files);
  await page.waitForSelector('#status[data-milliseconds]');
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('every picture has a card at its true shape, and its large view holds the golden pixels', async (t) => {
  assert.equal(await page.locator('#gallery .card').count(), pictures.length + reasons.length);
  for (const picture of pictures) {
    await t.test(picture.name, async () => {
      const golden = readGolden(picture.golden, trv.colours);
      assert.equal(await card(picture.name).getAttribute('data-status'), 'ok');
      assert.match(await card(picture.name).locator('button').getAttribute('aria-label'), /640 × (200|400) picture/);
      const box = await card(picture.name).locator('canvas').boundingBox();
      assert.ok(Math.abs(box.height - (box.width * 400) / 640) < 1, 'shown 640 x 400, not ' + box.width + ' x ' + box.height);
      await card(picture.name).locator('button').click();
      const image = await largeImage(picture.name);
      assert.deepEqual([image.width, image.height], [640, golden.lines]);
      sameRgb(image.rgb, golden.rgb, picture.name);
      await page.keyboard.press('Escape');
    });
  }
});

test('the files every front end is tested with get the same sentence on their cards', async (t) => {
  for (const { name, sentence } of reasons) {
    await t.test(name, async () => {
      const shown = card(name);
      assert.equal(await shown.getAttribute('data-status'), sentence || 'ok');
      if (!sentence) return;
      assert.equal(await shown.locator('canvas').count(), 0);
      const text = await shown.innerText();
      assert.ok(text.includes(name) && text.includes(sentence), text);
      assert.ok((await shown.getAttribute('aria-label')).includes(sentence));
    });
  }
  const failed = reasons.filter((reason) => reason.sentence).length;
  assert.match(await page.textContent('#status'), new RegExp('Opened ' + (pictures.length + reasons.length - failed) + ' of ' +
    (pictures.length + reasons.length)));
});

// The brightest red value among columns x0..x1 (or rows, `across` false) at
// row (or column) `at` of `image`.
function brightest(image, at, from, to, across) {
  let most = 0;
  for (let i = from; i <= to; i++) {
    const pixel = across ? at * image.width + i : i * image.width + at;
    most = Math.max(most, image.rgb[3 * pixel]);
  }
  return most;
}

test('shrunk to the gallery, the test cards keep every line of their grid', async (t) => {
  // The white grid lines one pixel wide every 40 shown pixels, where they
  // cross black: across at shown row 100, down at shown column 100.
  const across = [40, 80, 120, 160, 480, 520, 560, 600];
  const down = [40, 80, 120, 160, 200, 240, 280, 320, 360];
  for (const name of ['test_card_400.trv', 'test_card_200.trv']) {
    await t.test(name, async () => {
      const shot = readPng(await card(name).locator('canvas').screenshot());
      const scale = shot.width / 640;
      assert.ok(scale < 0.5, 'the card shows the picture ' + shot.width + ' pixels wide');
      const lines = [[across, Math.floor(100 * scale), true], [down, Math.floor(100 * scale), false]];
      for (const [places, at, isAcross] of lines) {
        for (const place of places) {
          // A column either side: the card may sit at a fraction of a pixel.
          const from = Math.floor(place * scale) - 1, to = Math.floor((place + 1) * scale) + 1;
          const line = brightest(shot, at, from, to, isAcross);
          const between = brightest(shot, at, Math.floor((place + 20) * scale), Math.floor((place + 20) * scale), isAcross);
          assert.ok(line >= 40 && between <= 10, (isAcross ? 'column ' : 'row ') + place + ': line ' + line + ', beside it ' + between);
        }
      }
    });
  }
});

test('a click views a picture large, with its facts', async () => {
  await card('test_card_200.trv').locator('button').click();
  assert.ok(await page.locator('#viewer').evaluate((dialog) => dialog.open));
  assert.equal(await page.textContent('#viewer-title'), 'test_card_200.trv');
  const golden = readGolden(path.join(samples, 'test_card_200.png'), trv.colours);
  sameRgb((await largeImage('test_card_200.trv')).rgb, golden.rgb, 'large view');
  const facts = await page.textContent('#facts');
  for (const fact of ['640 × 200 pixels', '1 : 2', '3,136 bytes', 'Trailing datanone']) assert.ok(facts.includes(fact), facts);
  // Measured once the view's fade-in has ended, when its box is the settled one.
  await page.locator('#viewer').evaluate((dialog) => Promise.all(dialog.getAnimations().map((run) => run.finished)));
  const fitted = await shownSize();
  await fillsStage(fitted, 'on opening');
  for (const zoom of ['2', '1', 'fit']) {
    await page.click('[data-zoom="' + zoom + '"]');
    const shown = await shownSize();
    assert.deepEqual(shown, zoom === 'fit' ? fitted : [640 * zoom, 400 * zoom]);
    assert.equal(await page.getAttribute('[data-zoom="' + zoom + '"]', 'aria-pressed'), 'true');
  }
});

async function shownSize() {
  const box = await page.locator('#large-canvas').boundingBox();
  return [box.width, box.height];
}

// Fit: the picture as large as the stage allows, inside its 8-pixel margins.
async function fillsStage([width, height], when) {
  const stage = await page.locator('#stage').boundingBox();
  const room = Math.min((stage.width - 16) / width, (stage.height - 16) / height);
  assert.ok(Math.abs(room - 1) < 0.002, when + ': ' + width + ' x ' + height + ' in a stage of ' + stage.width + ' x ' + stage.height);
}

test('arrow keys step through the pictures, Escape goes back to the gallery', async () => {
  const names = await orderedNames();
  const start = names.indexOf('test_card_200.trv');
  const expectTitle = async (index) =>
    assert.equal(await page.textContent('#viewer-title'), names[(index + names.length) % names.length]);
  await page.keyboard.press('ArrowRight');
  await expectTitle(start + 1);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await expectTitle(start - 1);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#viewer').evaluate((dialog) => dialog.open), false);
  assert.equal(await page.evaluate(() => document.activeElement.closest('.card').dataset.name), names[start - 1]);
  await page.keyboard.press('Enter');
  await expectTitle(start - 1);
  for (let step = 0; step < names.length - start + 1; step++) await page.keyboard.press('ArrowRight');
  await expectTitle(0);
  await page.keyboard.press('Escape');
});

// Where focus is: the card's name, "viewer" for the large view, else the
// focused element's id, or "body" where no key does anything.
function focusedPlace() {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'body';
    const card = active.closest('.card');
    if (card) return card.dataset.name;
    return active.closest('#viewer') ? 'viewer' : active.id;
  });
}

test('a button that hides itself or is disabled hands focus on, and the keys still work', async (t) => {
  await t.test('"Save PNG · exact pixels", hidden by stepping to a 400-line picture', async () => {
    const names = await orderedNames();
    const lines = await page.locator('#gallery .card[data-status="ok"]').evaluateAll((cards) => cards.map((node) => node.dataset.lines));
    const at = lines.findIndex((count, index) => count === '200' && lines[index + 1] === '400');
    await card(names[at]).locator('button').click();
    await downloadOf(() => page.click('#download-exact'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'download-exact');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.textContent('#viewer-title'), names[at + 1]);
    assert.equal(await page.isVisible('#download-exact'), false);
    assert.equal(await focusedPlace(), 'viewer');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.textContent('#viewer-title'), names[(at + 2) % names.length]);
    await page.keyboard.press('Escape');
    assert.equal(await focusedPlace(), names[(at + 2) % names.length]);
  });
  await t.test('"Clear", hidden with the gallery', async () => {
    await page.focus('#clear-button');
    await page.keyboard.press('Enter');
    assert.equal(await focusedPlace(), 'open-files-button');
  });
  await t.test('"Show an example", hidden once the gallery has the picture', async () => {
    await page.focus('#example-button');
    await page.keyboard.press('Enter');
    await card('test_card_200.trv').waitFor();
    await page.waitForSelector('#status[data-milliseconds]');
    assert.equal(await focusedPlace(), 'test_card_200.trv');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#viewer-title'), 'test_card_200.trv');
    assert.equal(await page.isDisabled('#next-button'), true, 'one picture: nothing to step to');
    await page.keyboard.press('Escape');
  });
  await page.click('#clear-button');
  await page.setInputFiles('#open-files', pictures.map((picture) => picture.file).concat(reasons.map((reason) => reason.file)));
  await page.waitForSelector('#status[data-milliseconds]');
});

test('"Save PNG" gives trvtool convert\'s bytes, as shown or with the exact pixels', async () => {
  const file = path.join(samples, 'colour_bars_200.trv');
  await card('colour_bars_200.trv').locator('button').click();
  const shown = await downloadOf(() => page.click('#download-shown'));
  assert.equal(shown.name, 'colour_bars_200.png');
  assert.ok(shown.bytes.equals(trvtoolPng(file, false)), 'as trvtool writes it');
  const shownImage = readPng(shown.bytes);
  assert.deepEqual([shownImage.width, shownImage.height], [640, 400]);
  sameRgb(shownImage.rgb, shownRgb(readGolden(path.join(samples, 'colour_bars_200.png'), trv.colours)), 'shown');

  const exact = await downloadOf(() => page.click('#download-exact'));
  assert.equal(exact.name, 'colour_bars_200-640x200.png');
  assert.ok(exact.bytes.equals(trvtoolPng(file, true)), 'as trvtool --exact-pixels writes it');
  assert.deepEqual(readPng(exact.bytes).physical, { x: 2834, y: 1417, unit: 1 });
  await page.keyboard.press('Escape');
});

// A PNG's signature and header for 30000 x 30000 pixels and no pixel data:
// refused by its size before any decoding.
function hugeHeader() {
  const png = writeRgbPng(1, 1, Buffer.alloc(3));
  png.writeUInt32BE(30000, 16);
  png.writeUInt32BE(30000, 20);
  return png.subarray(0, 33);
}

test('Make a TRV: a PNG of the 8 colours round-trips; other images are refused', async (t) => {
  await t.test('round trip', async () => {
    const golden = readGolden(path.join(samples, 'gradients_400.png'), trv.colours);
    await page.setInputFiles('#make-input', path.join(samples, 'gradients_400.png'));
    const made = page.locator('#make-results .card[data-name="gradients_400.trv"]');
    await made.waitFor();
    const stream = await downloadOf(() => made.locator('.save-made').click());
    assert.equal(stream.name, 'gradients_400.trv');
    assert.ok(stream.bytes.equals(fs.readFileSync(path.join(samples, 'gradients_400.trv'))), 'the encoder\'s own stream');
    assert.ok(Buffer.from(trv.decode(new Uint8Array(stream.bytes)).pixels).equals(Buffer.from(golden.pixels)));
  });
  const grey = Buffer.alloc(640 * 200 * 3);
  grey.fill(0x80, (3 * 640 + 5) * 3, (3 * 640 + 6) * 3);
  const refusals = [
    ['small.png', writeRgbPng(320, 200, Buffer.alloc(320 * 200 * 3)), 'image is 320 x 200; only 640 x 200 or 640 x 400 can be encoded'],
    ['grey.png', writeRgbPng(640, 200, grey),
      'pixel (5, 3) is #808080, not one of the 8 digital colours (#000000 to #FFFFFF with each channel 00 or FF); use --dither'],
    ['words.png', Buffer.from('not an image'), 'not an image this browser can read'],
    ['huge.png', hugeHeader(), 'image is 30000 x 30000; only 640 x 200 or 640 x 400 can be encoded'],
  ];
  for (const [name, bytes, reason] of refusals) {
    await t.test(name, async () => {
      await page.setInputFiles('#make-input', { name, mimeType: 'image/png', buffer: bytes });
      const refused = page.locator('#make-results .card[data-name="' + name + '"]');
      await refused.waitFor();
      assert.equal(await refused.getAttribute('data-status'), reason);
    });
  }
});

// What trvtool encode writes for `png` with `options`.
function trvtoolEncode(name, png, options) {
  const input = path.join(scratch, name);
  fs.writeFileSync(input, png);
  const out = input + '.trv';
  execFileSync(trvtool, ['encode', '--force'].concat(options, [input, out]));
  return fs.readFileSync(out);
}

// 640 x `lines` pixels of every channel value, and with `alpha` every
// opacity too (4 bytes a pixel).
function gradientImage(lines, alpha) {
  const channels = alpha ? 4 : 3;
  const image = Buffer.alloc(640 * lines * channels);
  for (let y = 0; y < lines; y++) {
    for (let x = 0; x < 640; x++) {
      const at = (y * 640 + x) * channels;
      image.set([(x * 255) / 639, (y * 255) / (lines - 1), ((x + y) * 7) & 255], at);
      if (alpha) image[at + 3] = (x * 3 + y) & 255;
    }
  }
  return writeRgbPng(640, lines, image, { alpha });
}

// Each line of the sample picture's golden rendering twice, as trvtool
// convert writes a 200-line picture.
function doubledPng(sample) {
  return writeRgbPng(640, 400, shownRgb(readGolden(path.join(samples, sample), trv.colours)));
}

test('Make a TRV has trvtool encode\'s choices and gives its bytes', async (t) => {
  const transparent = Buffer.alloc(640 * 200 * 4, 0xff);
  transparent[(2 * 640 + 7) * 4 + 3] = 0;
  const cases = [
    // name, image, the page's choices, trvtool's options
    ['photo.png', gradientImage(400, false), { dither: true }, ['--dither']],
    ['glass.png', gradientImage(200, true), { dither: true, background: '#FFFFFF' }, ['--dither', '--background', 'white']],
    ['hole.png', writeRgbPng(640, 200, transparent, { alpha: true }), { background: '#0000FF' }, ['--background', 'blue']],
  ];
  for (const [name, png, choices, options] of cases) {
    await t.test(name + ' ' + options.join(' '), async () => {
      await page.setChecked('#make-dither', Boolean(choices.dither));
      await page.selectOption('#make-background', choices.background || '');
      await page.setInputFiles('#make-input', { name, mimeType: 'image/png', buffer: png });
      const made = page.locator('#make-results .card[data-name="' + name.replace('.png', '.trv') + '"]');
      await made.waitFor();
      const stream = await downloadOf(() => made.locator('.save-made').click());
      assert.ok(stream.bytes.equals(trvtoolEncode(name, png, options)), 'trvtool encode ' + options.join(' ') + '\'s stream');
    });
  }
  await t.test('transparency is refused as trvtool refuses it, until a background is chosen', async () => {
    await page.setChecked('#make-dither', false);
    await page.selectOption('#make-background', '');
    await page.setInputFiles('#make-input', { name: 'window.png', mimeType: 'image/png', buffer: writeRgbPng(640, 200, transparent, { alpha: true }) });
    const refused = page.locator('#make-results .card[data-name="window.png"]');
    await refused.waitFor();
    assert.equal(await refused.getAttribute('data-status'),
      'has transparent pixels, the first at (7, 2); give --background COLOUR to say what they become');
    await page.selectOption('#make-background', '#FFFFFF');
    await refused.locator('.make-again').click();
    const made = page.locator('#make-results .card[data-name="window.trv"]');
    await made.waitFor();
    assert.equal(await made.getAttribute('data-status'), 'ok');
    assert.equal(await refused.count(), 0);
    await page.selectOption('#make-background', '');
  });
  await t.test('a doubled 640 x 400 image gives back its 200-line stream as --lines 200', async () => {
    await page.setInputFiles('#make-input', { name: 'twice.png', mimeType: 'image/png', buffer: doubledPng('colour_bars_200.png') });
    const made = page.locator('#make-results .card[data-name="twice.trv"]');
    await made.waitFor();
    assert.equal(await made.getAttribute('data-lines'), '400');
    await made.locator('.make-halved').click();
    assert.equal(await made.getAttribute('data-lines'), '200');
    const stream = await downloadOf(() => made.locator('.save-made').click());
    assert.ok(stream.bytes.equals(fs.readFileSync(path.join(samples, 'colour_bars_200.trv'))), 'the sample\'s own stream');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Save twice.trv');
  });
  await t.test('an image whose line pairs differ is not offered 200 lines', async () => {
    await page.setInputFiles('#make-input', path.join(samples, 'gradients_400.png'));
    await page.locator('#make-results .card[data-name="gradients_400.trv"]').first().waitFor();
    assert.equal(await page.locator('#make-results .card[data-name="gradients_400.trv"]').first().locator('.make-halved').count(), 0);
  });
});

test('a folder gives its pictures, folders kept; "Save all as ZIP" holds them all as PNG', async (t) => {
  const folder = path.join(scratch, 'disk');
  const layout = [
    ['CARD.TRV', 'test_card_400.trv'], ['inner/tall.tr4', 'edge/header_1.tr4'], ['inner/deeper/bars.trv', 'colour_bars_200.trv'],
  ];
  for (const [name, sample] of layout) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.copyFileSync(path.join(samples, sample), path.join(folder, name));
  }
  fs.writeFileSync(path.join(folder, 'readme.txt'), 'a disk\n');
  await page.click('#clear-button');
  await page.setInputFiles('#open-folder', folder);
  await page.waitForSelector('#status[data-milliseconds]');
  const names = await page.locator('#gallery .card').evaluateAll((cards) => cards.map((node) => node.dataset.name));
  assert.deepEqual(names, ['disk/CARD.TRV', 'disk/inner/deeper/bars.trv', 'disk/inner/tall.tr4']);

  for (const shape of ['shown', 'exact']) {
    await t.test(shape, async () => {
      await page.selectOption('#zip-shape', shape);
      const zip = await downloadOf(() => page.click('#zip-button'));
      assert.equal(zip.name, 'disk.zip');
      const entries = readZip(zip.bytes);
      const exactPixels = shape === 'exact';
      const bars = exactPixels ? 'disk/inner/deeper/bars-640x200.png' : 'disk/inner/deeper/bars.png';
      assert.deepEqual(entries.map((entry) => entry.name), ['disk/CARD.png', bars, 'disk/inner/tall.png']);
      for (const [name, sample] of layout) {
        const golden = readGolden(path.join(samples, sample.replace(/\.tr[v4]$/, '.png')), trv.colours);
        const entry = entries.find((found) => found.name === pngPath('disk/' + name, exactPixels && golden.lines));
        const image = readPng(entry.data);
        assert.ok(entry.data.equals(Buffer.from(trv.png(new Uint8Array(fs.readFileSync(path.join(samples, sample))), { exactPixels }))));
        if (exactPixels) sameRgb(image.rgb, golden.rgb, entry.name);
        else sameRgb(image.rgb, shownRgb(golden), entry.name);
      }
      assert.match(await page.textContent('#status'), /^Saved 3 pictures as PNG in disk\.zip\.$/);
      assert.equal(await page.isVisible('#work-progress'), false);
    });
  }
  await t.test('one picture\'s download is named by its file alone', async () => {
    await card('disk/inner/deeper/bars.trv').locator('button').click();
    assert.equal((await downloadOf(() => page.click('#download-shown'))).name, 'bars.png');
    await page.keyboard.press('Escape');
  });
});

// "disk/inner/tall.tr4" as the zip names it: "disk/inner/tall.png", and
// with the exact pixels of its 200 `lines` "disk/inner/tall-640x200.png".
function pngPath(name, lines) {
  return name.replace(/\.tr[v4]$/i, lines === 200 ? '-640x200.png' : '.png');
}

// Drops files made in the page from `files` ({ name, buffer }) onto `target`.
async function dropFiles(target, files) {
  await dropTransfer(page, target, await fileTransfer(page, files));
}

test('files dropped on the page open, each file once; a PNG dropped on "Make a TRV" is encoded', async () => {
  await page.click('#clear-button');
  // With focus nowhere, as after a drop from the file manager; the first
  // card has no button to take it.
  await page.evaluate(() => document.activeElement.blur());
  await dropFiles('#drop-hint', [{ name: 'empty.trv', buffer: Buffer.alloc(0) }]);
  await page.waitForSelector('#status[data-milliseconds]');
  assert.equal(await card('empty.trv').getAttribute('data-status'), 'it is empty');
  assert.equal(await page.isDisabled('#zip-button'), true, 'no picture to save');
  assert.equal(await focusedPlace(), 'open-files-button');
  const dropped = { name: 'dropped.tr4', buffer: fs.readFileSync(path.join(samples, 'edge', 'header_2.trv')) };
  await dropFiles('#gallery', [dropped]);
  await card('dropped.tr4').waitFor();
  assert.equal(await card('dropped.tr4').getAttribute('data-status'), 'ok');
  assert.equal(await page.isDisabled('#zip-button'), false);
  assert.equal(await page.locator('body.dragging').count(), 0);

  // The same name and bytes again: shown once; the same name with other bytes: a card of its own.
  await dropFiles('#gallery', [dropped, dropped]);
  await page.waitForSelector('#status[data-milliseconds]');
  assert.equal(await card('dropped.tr4').count(), 1);
  assert.match(await page.textContent('#status'), /; 2 were in the gallery already\. 2 in the gallery\.$/);
  await dropFiles('#gallery', [{ name: 'dropped.tr4', buffer: fs.readFileSync(path.join(samples, 'colour_bars_200.trv')) }]);
  await page.waitForSelector('#status[data-milliseconds]');
  assert.equal(await card('dropped.tr4').count(), 2);

  await dropFiles('#make', [{ name: 'bars.png', buffer: fs.readFileSync(path.join(samples, 'colour_bars_200.png')) }]);
  await page.locator('#make-results .card[data-name="bars.trv"]').waitFor();
  assert.equal(await page.locator('#gallery .card').count(), 3);
});

test('a dropped file that cannot be had gets a card with the reason', async () => {
  await page.click('#clear-button');
  // The drop's files as file system entries, as a real drop gives them
  // (a DataTransfer made in a page has none); gone.trv's file() fails, as
  // for a file removed since the drop began.
  await page.evaluate(() => {
    const own = DataTransferItem.prototype.webkitGetAsEntry;
    DataTransferItem.prototype.webkitGetAsEntry = function () {
      const file = this.getAsFile();
      return {
        name: file.name, fullPath: '/' + file.name, isFile: true, isDirectory: false,
        file: (found, failed) => (file.name === 'gone.trv'
          ? failed(new DOMException('A requested file or directory could not be found.', 'NotFoundError')) : found(file)),
      };
    };
    window.restoreEntries = () => { DataTransferItem.prototype.webkitGetAsEntry = own; };
  });
  try {
    await dropFiles('#drop-hint', [
      { name: 'gone.trv', buffer: Buffer.alloc(10) },
      { name: 'here.trv', buffer: fs.readFileSync(path.join(samples, 'test_card_400.trv')) },
    ]);
    await page.waitForSelector('#status[data-milliseconds]');
  } finally {
    await page.evaluate(() => window.restoreEntries());
  }
  assert.equal(await card('gone.trv').getAttribute('data-status'),
    'cannot read the file: A requested file or directory could not be found.');
  assert.equal(await card('here.trv').getAttribute('data-status'), 'ok');
});

// The fault this finds is a page that freezes while many files open: the
// pictures decoded on the page's own thread, or their cards made in one
// long stretch of it, or no progress line meanwhile. It looks at what runs
// where and in what order, never at the clock, so that a slow or busy
// machine cannot fail it: a task of the page's own (a message the page
// sends itself, queued behind whatever else is waiting) runs between the
// gallery's steps, and every change of the progress line is seen by a
// MutationObserver.
test('1,000 files and a 16 MiB picture dropped at once: decoded in workers, the page answering between batches', async () => {
  await page.click('#clear-button');
  const transfer = await fileTransfer(page, thousandFilesAndSlowPicture());
  const seen = await page.evaluate((data) => new Promise((resolve) => {
    const gallery = document.getElementById('gallery');
    const status = document.getElementById('status');
    const progress = document.getElementById('work-progress');
    const seen = { mostCardsInOneStretch: 0, progressLines: [], workers: window.madeOnPage.workers };
    let cardsAtTurn = 0;
    const stretchEnds = () => {
      seen.mostCardsInOneStretch = Math.max(seen.mostCardsInOneStretch, gallery.children.length - cardsAtTurn);
      cardsAtTurn = gallery.children.length;
    };
    const turn = new MessageChannel();
    let finished = false;
    turn.port1.onmessage = () => {
      stretchEnds();
      if (!finished) turn.port2.postMessage(null);
    };
    const watcher = new MutationObserver(() => {
      if (!progress.hidden && progress.value > 0 && progress.value < progress.max) {
        seen.progressLines.push({ value: progress.value, max: progress.max, text: status.textContent });
      }
      if (!status.dataset.milliseconds) return;
      finished = true;
      watcher.disconnect();
      stretchEnds();
      resolve(seen);
    });
    watcher.observe(document.getElementById('gallery-bar'), { subtree: true, childList: true, characterData: true, attributes: true });
    const target = document.getElementById('drop-hint');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
    }
    turn.port2.postMessage(null);
  }), transfer);
  assert.equal(await page.locator('#gallery .card[data-status="ok"]').count(), 1001);
  assert.ok(seen.workers >= 1, 'the page started its workers');
  assert.equal(await page.evaluate(() => window.madeOnPage.webAssembly), 0,
    'the page\'s own thread compiled or started WebAssembly: it decodes there');
  assert.ok(seen.mostCardsInOneStretch <= 100,
    seen.mostCardsInOneStretch + ' of the 1,001 cards came in one stretch of the page\'s thread, with no other task of it between');
  assert.ok(seen.progressLines.length > 0, 'no progress line while the files opened');
  let reached = 0;
  for (const { value, max, text } of seen.progressLines) {
    assert.equal(max, 1001);
    assert.ok(value >= reached, 'the progress went back from ' + reached + ' to ' + value);
    assert.equal(text, 'Opening ' + value.toLocaleString('en') + ' of 1,001 files…');
    reached = value;
  }
});

test('"Show an example" opens the sample picture the page carries', async () => {
  await page.click('#clear-button');
  await page.click('#example-button');
  await card('test_card_200.trv').locator('button').click();
  const golden = readGolden(path.join(samples, 'test_card_200.png'), trv.colours);
  sameRgb((await largeImage('test_card_200.trv')).rgb, golden.rgb, 'example');
  await page.keyboard.press('Escape');
});

test('a file missing beside index.html is named on the page, with or without its script and styles', async (t) => {
  const keep = ' Keep index.html in its folder, together with the files it came with.';
  const withoutScript = 'This page cannot work: it is missing files that belong beside index.html: ';
  const cases = [
    // the files taken away, the line the page shows
    [['viewer.js'], withoutScript + 'viewer.js.' + keep],
    [['viewer.js', 'example.js'], withoutScript + 'viewer.js example.js.' + keep],
    [['viewer.css'], 'This page cannot work: viewer.css is missing beside index.html.' + keep],
    [['trv.js'], 'This page cannot work: trv.js is missing beside index.html.' + keep],
    [['trv_worker.js'], 'This page cannot work: trv_worker.js is missing beside index.html.' + keep],
    [['example.js'], 'This page cannot work: example.js is missing beside index.html.' + keep],
    [['viewer.css', 'example.js'], 'This page cannot work: viewer.css, example.js are missing beside index.html.' + keep],
  ];
  for (const [missing, expected] of cases) {
    await t.test(missing.join(' and '), async () => {
      const copy = path.join(scratch, 'without-' + missing.join('-'));
      fs.cpSync(site, copy, { recursive: true });
      for (const name of missing) fs.rmSync(path.join(copy, name));
      const other = await page.context().newPage();
      try {
        await other.goto('file://' + path.join(copy, 'index.html'));
        assert.equal(await other.locator('#missing-files').innerText(), expected);
      } finally {
        await other.close();
      }
    });
  }
  await t.test('all there: no line', async () => {
    assert.equal(await page.locator('#missing-files').count(), 0);
  });
});

test('no script error, no blocked style or script, no request off the disk', () => {
  assert.deepEqual(problems, []);
});
