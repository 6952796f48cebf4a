// The viewer page in Debian's Chromium, opened from disk: the gallery against
// the golden renderings, a bad file's card, the large view and its keys, the
// PNG downloads and "Make a TRV".
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  samples, TRUNCATED, NOT_A_PICTURE, loadModule, goldenPictures, readGolden, launchBrowser, pageAddress, fileTransfer,
} = require('./site.js');
const { readPng, writeRgbPng } = require('./png.js');

const trv = loadModule();
const pictures = goldenPictures();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'trv-web-'));
const truncatedName = 'cut_short.trv';
const textName = 'notes.txt';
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

before(async () => {
  fs.writeFileSync(path.join(scratch, truncatedName), fs.readFileSync(path.join(samples, 'mandelbrot_400.trv')).subarray(0, 4000));
  fs.writeFileSync(path.join(scratch, textName), 'not a picture\n');
  browser = await launchBrowser();
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push('console: ' + message.text()));
  page.on('request', (request) => /^(file|data|blob):/.test(request.url()) || problems.push('request: ' + request.url()));
  await page.goto(pageAddress());
  const files = pictures.map((picture) => picture.file)
    .concat([path.join(scratch, truncatedName), path.join(scratch, textName)]);
  await page.setInputFiles('#open-files', files);
  await page.waitForSelector('#status[data-milliseconds]');
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('the gallery shows every picture with its golden pixels at its true shape', async (t) => {
  assert.equal(await page.locator('#gallery .card').count(), pictures.length + 2);
  for (const picture of pictures) {
    await t.test(picture.name, async () => {
      const golden = readGolden(picture.golden, trv.colours);
      assert.equal(await card(picture.name).getAttribute('data-status'), 'ok');
      assert.match(await card(picture.name).locator('button').getAttribute('aria-label'), /640 × (200|400) picture/);
      const selector = '#gallery .card[data-name="' + picture.name + '"] canvas';
      const image = await canvasImage(selector);
      assert.deepEqual([image.width, image.height], [640, golden.lines]);
      sameRgb(image.rgb, golden.rgb, picture.name);
      const box = await page.locator(selector).boundingBox();
      assert.ok(Math.abs(box.height - (box.width * 400) / 640) < 1, 'shown 640 x 400, not ' + box.width + ' x ' + box.height);
    });
  }
});

test('a bad file is a card with its name and the reason, beside the others', async (t) => {
  const cases = [[truncatedName, TRUNCATED], [textName, NOT_A_PICTURE]];
  for (const [name, reason] of cases) {
    await t.test(name, async () => {
      const bad = card(name);
      assert.equal(await bad.getAttribute('data-status'), reason);
      assert.equal(await bad.locator('canvas').count(), 0);
      const text = await bad.innerText();
      assert.ok(text.includes(name) && text.includes(reason), text);
      assert.ok((await bad.getAttribute('aria-label')).includes(reason));
    });
  }
  assert.match(await page.textContent('#status'), new RegExp('Opened ' + pictures.length + ' of ' + (pictures.length + 2)));
});

test('a click views a picture large, with its facts', async () => {
  await card('test_card_200.trv').locator('button').click();
  assert.ok(await page.locator('#viewer').evaluate((dialog) => dialog.open));
  assert.equal(await page.textContent('#viewer-title'), 'test_card_200.trv');
  const golden = readGolden(path.join(samples, 'test_card_200.png'), trv.colours);
  sameRgb((await canvasImage('#large-canvas')).rgb, golden.rgb, 'large view');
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

test('PNG downloads hold the exact pixels, or square pixels', async () => {
  const golden = readGolden(path.join(samples, 'colour_bars_200.png'), trv.colours);
  await card('colour_bars_200.trv').locator('button').click();
  const exact = await downloadOf(() => page.click('#download-exact'));
  assert.equal(exact.name, 'colour_bars_200.png');
  const exactImage = readPng(exact.bytes);
  assert.deepEqual([exactImage.width, exactImage.height], [640, 200]);
  sameRgb(exactImage.rgb, golden.rgb, 'exact');
  assert.deepEqual(exactImage.physical, { x: 2834, y: 1417, unit: 1 });

  const square = await downloadOf(() => page.click('#download-square'));
  assert.equal(square.name, 'colour_bars_200-square.png');
  const squareImage = readPng(square.bytes);
  assert.deepEqual([squareImage.width, squareImage.height], [640, 400]);
  const row = 640 * 3;
  const doubled = Buffer.concat(Array.from({ length: 400 }, (_, y) => golden.rgb.subarray((y >> 1) * row, ((y >> 1) + 1) * row)));
  sameRgb(squareImage.rgb, doubled, 'square');
  assert.deepEqual(squareImage.physical, { x: 2834, y: 2834, unit: 1 });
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
    const stream = await downloadOf(() => made.locator('figcaption button').click());
    assert.equal(stream.name, 'gradients_400.trv');
    assert.ok(stream.bytes.equals(fs.readFileSync(path.join(samples, 'gradients_400.trv'))), 'the encoder\'s own stream');
    assert.ok(Buffer.from(trv.decode(new Uint8Array(stream.bytes)).pixels).equals(Buffer.from(golden.pixels)));
  });
  const grey = Buffer.alloc(640 * 200 * 3);
  grey.fill(0x80, (3 * 640 + 5) * 3, (3 * 640 + 6) * 3);
  const refusals = [
    ['small.png', writeRgbPng(320, 200, Buffer.alloc(320 * 200 * 3)), 'image is 320 x 200; only 640 x 200 or 640 x 400 can be encoded'],
    ['grey.png', writeRgbPng(640, 200, grey),
      'pixel (5, 3) is #808080, not one of the 8 digital colours (#000000 to #FFFFFF with each channel 00 or FF)'],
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

test('a folder gives its pictures, subfolders included, and leaves other files out', async () => {
  const folder = path.join(scratch, 'disk');
  fs.mkdirSync(path.join(folder, 'inner'), { recursive: true });
  fs.copyFileSync(path.join(samples, 'test_card_400.trv'), path.join(folder, 'CARD.TRV'));
  fs.copyFileSync(path.join(samples, 'edge', 'header_1.tr4'), path.join(folder, 'inner', 'tall.tr4'));
  fs.writeFileSync(path.join(folder, 'readme.txt'), 'a disk\n');
  await page.click('#clear-button');
  await page.setInputFiles('#open-folder', folder);
  await page.waitForSelector('#status[data-milliseconds]');
  const names = await page.locator('#gallery .card').evaluateAll((cards) => cards.map((node) => node.dataset.name));
  assert.deepEqual(names, ['disk/CARD.TRV', 'disk/inner/tall.tr4']);
});

// Drops files made in the page from `files` ({ name, buffer }) onto `target`.
async function dropFiles(target, files) {
  const transfer = await fileTransfer(page, files);
  for (const type of ['dragenter', 'dragover', 'drop']) await page.dispatchEvent(target, type, { dataTransfer: transfer });
}

test('files dropped on the page open; a PNG dropped on "Make a TRV" is encoded', async () => {
  await page.click('#clear-button');
  await dropFiles('#drop-hint', [
    { name: 'dropped.tr4', buffer: fs.readFileSync(path.join(samples, 'edge', 'header_2.trv')) },
    { name: 'empty.trv', buffer: Buffer.alloc(0) },
  ]);
  await card('empty.trv').waitFor();
  assert.equal(await card('dropped.tr4').getAttribute('data-status'), 'ok');
  assert.equal(await card('empty.trv').getAttribute('data-status'), NOT_A_PICTURE);
  assert.equal(await page.locator('body.dragging').count(), 0);

  await dropFiles('#make', [{ name: 'bars.png', buffer: fs.readFileSync(path.join(samples, 'colour_bars_200.png')) }]);
  await page.locator('#make-results .card[data-name="bars.trv"]').waitFor();
  assert.equal(await page.locator('#gallery .card').count(), 2);
});

test('"Show an example" opens the sample picture the page carries', async () => {
  await page.click('#clear-button');
  await page.click('#example-button');
  await card('test_card_200.trv').waitFor();
  const golden = readGolden(path.join(samples, 'test_card_200.png'), trv.colours);
  sameRgb((await canvasImage('#gallery .card[data-name="test_card_200.trv"] canvas')).rgb, golden.rgb, 'example');
});

test('no script error, no blocked style or script, no request off the disk', () => {
  assert.deepEqual(problems, []);
});
