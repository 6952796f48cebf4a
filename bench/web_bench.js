// The web viewer's benchmark, in one run: trv.decode in WebAssembly in
// headless Chromium against the native trv_decode (face_decode_time) on the
// same picture, the size of the site, how long 100 pictures handed to the
// page at once take to show in the gallery, and how long "Save all as ZIP"
// takes for 1,000. It reports; it asserts nothing about time.
//
//   node bench/web_bench.js NATIVE_TIMER [--quick]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const web = path.resolve(__dirname, '..', 'web');
const { site, samples, goldenPictures, launchBrowser, pageAddress, fileTransfer } = require(path.join(web, 'tests', 'site.js'));

const PICTURE = 'mandelbrot_400.trv';
const GALLERY_PICTURES = 100;
const ZIP_PICTURES = 1000;

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function nativeTime(timer, rounds, decodes) {
  return JSON.parse(execFileSync(timer, [path.join(samples, PICTURE), String(rounds), String(decodes)], { encoding: 'utf8' }));
}

// Microseconds per decode in the page, the median and the fastest round:
// `face`, trv.decode (copying the file in and the pixels out, as a page
// does), `into`, the same with the pixels copied into an array the caller
// keeps, and `wasm`, the WebAssembly trv_decode alone, called on a module
// instance of the benchmark's own (trv.js leaves its factory global). `page`
// is a blank page with trv.js loaded: the viewer decodes in its workers.
async function browserTime(page, rounds, decodes) {
  const bytes = fs.readFileSync(path.join(samples, PICTURE)).toString('base64');
  return page.evaluate(({ bytes, rounds, decodes }) => {
    const stream = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
    const module = {};
    createTrvModule(module);
    const data = module._malloc(stream.length);
    const picture = module._trv_web_picture(module._trv_web_open());
    module.HEAPU8.set(stream, data);
    const kept = new Uint8Array(640 * 400);
    const decoders = {
      face: () => trv.decode(stream),
      into: () => trv.decode(stream, { into: kept }),
      wasm: () => module._trv_decode(data, stream.length, picture),
    };
    const times = { face: [], into: [], wasm: [] };
    for (const name in decoders) for (let i = 0; i < 20; i++) decoders[name]();
    for (let round = 0; round < rounds; round++) {
      for (const name in decoders) {
        const start = performance.now();
        for (let i = 0; i < decodes; i++) decoders[name]();
        times[name].push(((performance.now() - start) * 1000) / decodes);
      }
    }
    const summary = (values) => {
      values.sort((a, b) => a - b);
      return { medianMicroseconds: values[Math.floor(values.length / 2)], fastestMicroseconds: values[0] };
    };
    return { face: summary(times.face), into: summary(times.into), wasm: summary(times.wasm) };
  }, { bytes, rounds, decodes });
}

function siteSize() {
  const files = fs.readdirSync(site).sort();
  return { files, bytes: files.reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0) };
}

// `count` files: the samples and edge streams over and over, each named apart.
function galleryFiles(count) {
  const streams = goldenPictures().map((picture) => picture.file);
  return Array.from({ length: count }, (_, index) => {
    const file = streams[index % streams.length];
    return { name: String(index).padStart(3, '0') + '_' + path.basename(file), mimeType: 'application/octet-stream',
      buffer: fs.readFileSync(file) };
  });
}

async function clearGallery(page) {
  if (await page.isVisible('#clear-button')) await page.click('#clear-button');
}

// Milliseconds from a drop of `files` on the page to the frame that shows
// them all (the gallery's status is written in that frame's callback). The
// files are made in the page before the clock starts.
async function dropTime(page, files) {
  await clearGallery(page);
  const transfer = await fileTransfer(page, files);
  const milliseconds = await page.evaluate((data) => new Promise((resolve) => {
    const status = document.getElementById('status');
    const target = document.getElementById('drop-hint');
    const start = performance.now();
    new MutationObserver((records, observer) => {
      if (!status.dataset.milliseconds) return;
      observer.disconnect();
      resolve(performance.now() - start);
    }).observe(status, { attributes: true });
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
    }
  }), transfer);
  await checkShown(page, files.length);
  return milliseconds;
}

// Milliseconds from handing `files` to the file input (over the browser's
// debugging protocol) until they are shown.
async function inputTime(page, files) {
  await clearGallery(page);
  const start = Date.now();
  await page.setInputFiles('#open-files', files);
  await page.waitForSelector('#status[data-milliseconds]');
  const milliseconds = Date.now() - start;
  await checkShown(page, files.length);
  return milliseconds;
}

// Milliseconds from the click on "Save all as ZIP" to the zip's download,
// and the zip's size, for the gallery as it is.
async function zipTime(page) {
  const start = Date.now();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zip-button')]);
  const milliseconds = Date.now() - start;
  return { milliseconds, bytes: fs.statSync(await download.path()).size };
}

async function checkShown(page, count) {
  const shown = await page.locator('#gallery .card[data-status="ok"]').count();
  if (shown !== count) throw new Error('only ' + shown + ' of ' + count + ' pictures shown');
}

async function main() {
  const [timer, flag] = process.argv.slice(2);
  if (!timer) throw new Error('usage: node bench/web_bench.js NATIVE_TIMER [--quick]');
  const quick = flag === '--quick';
  const rounds = quick ? 3 : 15;
  const decodes = quick ? 10 : 200;

  const chromium = await launchBrowser();
  try {
    const page = await chromium.newPage({ viewport: { width: 1280, height: 860 } });
    await page.goto(pageAddress());
    const decodePage = await chromium.newPage();
    await decodePage.addScriptTag({ path: path.join(site, 'trv.js') });
    const nativeBefore = nativeTime(timer, rounds, decodes);
    const browser = await browserTime(decodePage, rounds, decodes);
    const nativeAfter = nativeTime(timer, rounds, decodes);
    const native = Math.min(nativeBefore.medianMicroseconds, nativeAfter.medianMicroseconds);
    const ratio = (time) => (time.medianMicroseconds / native).toFixed(2) + 'x native';
    console.log(PICTURE + ', medians of ' + rounds + ' rounds of ' + decodes + ' decodes: native trv_decode ' +
      native.toFixed(1) + ' us; in Chromium, WebAssembly trv_decode ' + browser.wasm.medianMicroseconds.toFixed(1) +
      ' us (' + ratio(browser.wasm) + '), trv.decode with the copies in and out ' +
      browser.face.medianMicroseconds.toFixed(1) + ' us (' + ratio(browser.face) + '), into an array the caller keeps ' +
      browser.into.medianMicroseconds.toFixed(1) + ' us (' + ratio(browser.into) + ')');

    const size = siteSize();
    console.log('build/web, the whole site: ' + size.bytes + ' bytes (' + (size.bytes / 1024).toFixed(1) + ' KiB) in ' +
      size.files.join(', '));

    const files = galleryFiles(GALLERY_PICTURES);
    const runs = quick ? 1 : 5;
    const drops = [];
    const inputs = [];
    for (let run = 0; run < runs; run++) {
      drops.push(await dropTime(page, files));
      inputs.push(await inputTime(page, files));
    }
    console.log(GALLERY_PICTURES + ' pictures at once, ' + runs + ' runs: dropped on the page, shown in a median ' +
      median(drops).toFixed(1) + ' ms (slowest ' + Math.max(...drops).toFixed(1) + ' ms) from the drop to the frame that shows them; ' +
      'handed to the file input, ' + median(inputs) + ' ms (slowest ' + Math.max(...inputs) + ' ms)');

    const zipPictures = quick ? GALLERY_PICTURES : ZIP_PICTURES;
    const opened = await inputTime(page, galleryFiles(zipPictures));
    const zip = await zipTime(page);
    console.log(zipPictures + ' pictures opened in ' + opened + ' ms; "Save all as ZIP" (640 x 400 PNG files) took ' +
      zip.milliseconds + ' ms from the click to the download, ' + zip.bytes + ' bytes');
  } finally {
    await chromium.close();
  }
}

main().catch((error) => {
  console.error('web_bench: ' + error.message);
  process.exit(1);
});
