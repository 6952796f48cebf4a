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

function loadModule() {
  const file = path.join(site, 'trv.js');
  if (!fs.existsSync(file)) throw new Error(file + ' is missing: build the web preset first (cmake --build --preset web)');
  return require(file);
}

// Every stream with a golden rendering beside it: { name, file, golden }.
function goldenPictures() {
  return [samples, path.join(samples, 'edge')].flatMap((folder) =>
    fs.readdirSync(folder).filter((name) => /\.tr[v4]$/i.test(name)).sort().map((name) => ({
      name,
      file: path.join(folder, name),
      golden: path.join(folder, name.replace(/\.tr[v4]$/i, '.png')),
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

module.exports = { site, samples, source, loadModule, goldenPictures, readGolden, launchBrowser, pageAddress };
