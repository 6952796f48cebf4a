// Where the tests find the built site, the samples and the browser, and the
// helpers they share.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { readPng, colourNumbers } = require('./png.js');

const source = path.resolve(__dirname, '..', '..');
const site = process.env.TRV_WEB_SITE || path.join(source, 'build', 'web');
const samples = process.env.TRV_SAMPLES || path.join(source, 'samples');
const reasons = process.env.TRV_REASONS || path.join(source, 'tests', 'support', 'reasons');
const trvtool = process.env.TRVTOOL || path.join(source, 'build', 'native', 'trvtool');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

const BAD_ARGUMENT = 'bad argument';  // what trv.encode throws for what is no picture

// The library's sentence for a stream cut after `length` bytes.
function cutShort(length) {
  return 'it is cut short: its stream stops after ' + length.toLocaleString('en') + (length === 1 ? ' byte' : ' bytes') +
    ', before the picture is complete';
}

// The files every front end is tested with and the one sentence each gets
// (tests/support/reasons/table.txt): [{ name, file, sentence }], sentence
// empty for the picture that opens.
function reasonFiles() {
  return fs.readFileSync(path.join(reasons, 'table.txt'), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#') && line.includes('\t'))
    .map((line) => {
      const [name, sentence] = line.split('\t');
      return { name, file: path.join(reasons, name), sentence };
    });
}

function loadModule() {
  const file = path.join(site, 'trv.js');
  if (!fs.existsSync(file)) throw new Error(file + ' is missing: build the web preset first (cmake --build --preset web)');
  return require(file);
}

const STREAM_NAME = /\.tr[v4]$/i;

// Every sample and edge stream, each with its golden rendering beside it:
// { name, file, golden }.
function goldenPictures() {
  return [samples, path.join(samples, 'edge')].flatMap((folder) =>
    fs.readdirSync(folder).filter((name) => STREAM_NAME.test(name)).sort().map((name) => ({
      name,
      file: path.join(folder, name),
      golden: path.join(folder, name.replace(STREAM_NAME, '.png')),
    })));
}

// The golden PNG as { width, lines, pixels (colour numbers), rgb }.
function readGolden(file, colours) {
  const image = readPng(fs.readFileSync(file));
  return { width: image.width, lines: image.height, rgb: image.rgb, pixels: colourNumbers(image, colours) };
}

// Debian's Chromium, without its sandbox when run as root (which it refuses).
function browserOptions() {
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return { executablePath: chromium, args: asRoot ? ['--no-sandbox'] : [] };
}

async function launchBrowser() {
  const { chromium: driver } = require('playwright-core');
  return driver.launch(browserOptions());
}

function pageAddress() {
  return 'file://' + path.join(site, 'index.html');
}

// A DataTransfer made in `page` that holds `files` ({ name, buffer }), for
// the drag and drop events of a drop.
function fileTransfer(page, files) {
  return page.evaluateHandle((list) => {
    const data = new DataTransfer();
    for (const { name, base64 } of list) data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    return data;
  }, files.map(({ name, buffer }) => ({ name, base64: buffer.toString('base64') })));
}

// The drag and drop events of a drop of `transfer` (a DataTransfer made by
// fileTransfer) on the element `target` (a selector) of `page`.
async function dropTransfer(page, target, transfer) {
  for (const type of ['dragenter', 'dragover', 'drop']) await page.dispatchEvent(target, type, { dataTransfer: transfer });
}

// A 16 MiB picture that takes the longest to decode: a first group of no
// regions, then one whose region list paints the whole grid over and over.
function slowPicture() {
  const picture = Buffer.alloc(16 * 1024 * 1024);
  const start = Buffer.from([0x00, 0x12, 0x34, 0x56, 0xff, 0xff, 0x01, 0x12, 0x34, 0x56]);
  start.copy(picture);
  const body = picture.length - start.length - 3;
  for (let at = start.length; at + 4 <= start.length + body; at += 4) picture.set([0x00, 0x00, 0xff, 0xff], at);
  picture.fill(0xff, picture.length - 3 - (body % 4));
  return picture;
}

// The largest drop, 1,001 files ({ name, buffer }): the sample and edge
// streams over and over as 0000.trv to 0999.trv, then slowPicture as slow.trv.
function thousandFilesAndSlowPicture() {
  const streams = goldenPictures().map((picture) => fs.readFileSync(picture.file));
  const files = Array.from({ length: 1000 }, (_, index) => ({
    name: String(index).padStart(4, '0') + '.trv', buffer: streams[index % streams.length],
  }));
  files.push({ name: 'slow.trv', buffer: slowPicture() });
  return files;
}

module.exports = {
  site, samples, source, trvtool, BAD_ARGUMENT, cutShort, reasonFiles, loadModule, goldenPictures, readGolden,
  browserOptions, launchBrowser, pageAddress, fileTransfer, dropTransfer, thousandFilesAndSlowPicture,
};
