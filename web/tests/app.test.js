// The viewer page served from a web site (a static server on the loopback
// address, in this test) in Debian's Chromium: its manifest as the browser
// reads it, the service worker that keeps its files, a reload with the
// network cut, and a picture handed to the installed app by the system.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { site, samples, browserOptions, pageAddress } = require('./site.js');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
// What the service worker keeps: every file of the site the page uses.
const SITE_FILES = [
  '', 'index.html', 'viewer.css', 'viewer.js', 'trv.js', 'trv_worker.js', 'example.js', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png',
];
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'trv-app-'));
const problems = [];
let server;
let address;
let context;
let page;

function serveSite(request, response) {
  const wanted = decodeURIComponent(new URL(request.url, 'http://loopback').pathname);
  const file = path.join(site, wanted.endsWith('/') ? wanted + 'index.html' : wanted);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
}

function watch(watched) {
  watched.on('pageerror', (error) => problems.push('script error: ' + error.message));
  watched.on('console', (message) => message.type() === 'error' && problems.push('console: ' + message.text()));
}

before(async () => {
  server = http.createServer(serveSite);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  address = 'http://127.0.0.1:' + server.address().port + '/';
  const { chromium } = require('playwright-core');
  // A profile of its own: the installed app opens its window in it.
  context = await chromium.launchPersistentContext(profile, browserOptions());
  context.on('request', (request) => /^(blob|data|file):/.test(request.url()) || request.url().startsWith(address) ||
    problems.push('request: ' + request.url()));
  page = context.pages()[0] || await context.newPage();
  watch(page);
  await page.goto(address);
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

test('the manifest reads without errors, with its icons and the .trv and .tr4 files it opens', async () => {
  const devtools = await context.newCDPSession(page);
  const manifest = await devtools.send('Page.getAppManifest');
  assert.equal(manifest.url, address + 'manifest.webmanifest');
  assert.deepEqual(manifest.errors, []);
  const data = JSON.parse(manifest.data);
  assert.equal(data.display, 'standalone');
  for (const icon of data.icons) {
    const png = Buffer.from(await (await fetch(new URL(icon.src, manifest.url))).arrayBuffer());
    assert.ok(png.subarray(0, 8).equals(PNG_SIGNATURE), icon.src);
    assert.equal(png.readUInt32BE(16) + 'x' + png.readUInt32BE(20), icon.sizes, icon.src);
  }
  const endings = data.file_handlers.flatMap((handler) => Object.values(handler.accept).flat());
  assert.deepEqual(endings.sort(), ['.tr4', '.trv']);
  await devtools.detach();
});

// Once the page's service worker has finished installing and activating.
function workerActivated() {
  return page.evaluate(async () => {
    const { active } = await navigator.serviceWorker.ready;
    if (active.state !== 'activated') {
      await new Promise((resolve) => active.addEventListener('statechange', () => active.state === 'activated' && resolve()));
    }
    return active.state;
  });
}

test('the service worker installs and keeps every file of the page', async () => {
  assert.equal(await workerActivated(), 'activated');
  const kept = await page.evaluate(async () => {
    const cache = await caches.open('trv-viewer');
    return { files: (await cache.keys()).map((request) => request.url) };
  });
  for (const file of SITE_FILES) assert.ok(kept.files.includes(address + file), file + ' is kept: ' + kept.files);
});

test('with the network cut, the page reloads and opens pictures', async () => {
  await workerActivated();
  await context.setOffline(true);  // the DevTools protocol's offline mode, for the page and its workers
  await new Promise((resolve) => server.close(resolve));
  try {
    await page.reload();
    assert.equal(await page.locator('#missing-files').count(), 0);
    await page.setInputFiles('#open-files', path.join(samples, 'test_card_400.trv'));
    await page.waitForSelector('#status[data-milliseconds]');
    assert.equal(await page.getAttribute('#gallery .card[data-name="test_card_400.trv"]', 'data-status'), 'ok');
  } finally {
    await context.setOffline(false);
    await new Promise((resolve) => server.listen(new URL(address).port, '127.0.0.1', resolve));
  }
});

test('installed as an app, it opens a picture the system hands it', async () => {
  const devtools = await context.newCDPSession(page);
  await devtools.send('PWA.install', { manifestId: address, installUrlOrBundleUrl: address });
  const [window] = await Promise.all([
    context.waitForEvent('page'),
    devtools.send('PWA.launchFilesInApp', { manifestId: address, files: [path.join(samples, 'colour_bars_200.trv')] }),
  ]);
  watch(window);
  await window.locator('#large-canvas[data-shown="colour_bars_200.trv"]').waitFor();
  assert.equal(await window.locator('#viewer').evaluate((dialog) => dialog.open), true);
  assert.equal(await window.getAttribute('#gallery .card[data-name="colour_bars_200.trv"]', 'data-status'), 'ok');
  await devtools.send('PWA.uninstall', { manifestId: address });
  await devtools.detach();
});

test('from disk, the page links no manifest and asks for no service worker', async () => {
  const disk = await context.newPage();
  watch(disk);
  await disk.goto(pageAddress());
  await disk.setInputFiles('#open-files', path.join(samples, 'test_card_200.trv'));
  await disk.waitForSelector('#status[data-milliseconds]');
  assert.equal(await disk.locator('link[rel="manifest"]').count(), 0);
  assert.match(await disk.textContent('#status'), /^Opened 1 of 1 file/);
  await disk.close();
});

test('no script error, no request off the site', () => {
  assert.deepEqual(problems, []);
});
