// Where the tests find the built site, the samples and the browser, and the
// helpers they share.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { readPng, colourNumbers } = require('./png.js');

const source = path.resolve(__dirname, '..', '..');
const site = process.env.TRV_WEB_SITE || path.join(source, 'build', 'web');
const samples = process.env.TRV_SAMPLES || path.join(source, 'samples');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// The library's reasons, the messages of what trv.decode and trv.encode throw.
const TRUNCATED = 'the stream ends before the picture is complete';
const NOT_A_PICTURE = 'not a Derez(4bit) picture (empty, or a first byte above 3)';
const BAD_ARGUMENT = 'bad argument';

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

async function launchBrowser() {
  const { chromium: driver } = require('playwright-core');
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return driver.launch({ executablePath: chromium, args: asRoot ? ['--no-sandbox'] : [] });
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

module.exports = {
  site, samples, source, TRUNCATED, NOT_A_PICTURE, BAD_ARGUMENT,
  loadModule, goldenPictures, readGolden, launchBrowser, pageAddress, fileTransfer,
};
