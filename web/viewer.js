// The viewer page: opens pictures into a gallery, shows one large, saves PNG
// files one by one or all in a zip, and turns PNG files back into pictures.
// Files are read, decoded and written in workers (the code of trv.js and
// trv_worker.js), a few at a time, so that the page answers while they work;
// nothing is sent anywhere.
(function () {
  'use strict';

  document.getElementById('missing-viewer.js').remove();

  const WIDTH = 640;
  const SHOWN_LINES = 400;       // every picture is shown 640 x 400: 200-line pixels are twice as tall
  const PICTURE_NAME = /\.(trv|tr4)$/i;
  const FILES_AT_ONCE = 4;       // files each worker is given at a time, so that a large drop never holds them all
  const MOST_WORKERS = 4;

  const page = {
    missingFiles: document.getElementById('missing-files'),
    openFilesButton: document.getElementById('open-files-button'),
    gallery: document.getElementById('gallery'),
    galleryBar: document.getElementById('gallery-bar'),
    dropHint: document.getElementById('drop-hint'),
    status: document.getElementById('status'),
    progress: document.getElementById('work-progress'),
    make: document.getElementById('make'),
    makeResults: document.getElementById('make-results'),
    makeDither: document.getElementById('make-dither'),
    makeBackground: document.getElementById('make-background'),
    viewer: document.getElementById('viewer'),
    stage: document.getElementById('stage'),
    largeCanvas: document.getElementById('large-canvas'),
    facts: document.getElementById('facts'),
    title: document.getElementById('viewer-title'),
    position: document.getElementById('viewer-position'),
    previous: document.getElementById('previous-button'),
    next: document.getElementById('next-button'),
    downloadShown: document.getElementById('download-shown'),
    downloadExact: document.getElementById('download-exact'),
    zipButton: document.getElementById('zip-button'),
    zipShape: document.getElementById('zip-shape'),
    clearButton: document.getElementById('clear-button'),
  };
  // palette: the colour numbers' RGBA words, once the workers have told
  // them (`ready`).
  const view = { card: null, zoom: 'fit', drawing: null, palette: null, ready: null, closedHere: false };
  // Each picture card's file, read again when the picture is viewed or saved:
  // the gallery keeps only the small thumbnails.
  const cardFiles = new WeakMap();
  // The files being opened into the gallery: one queue, however many drops
  // fill it, and what the progress line counts. `round` changes when the
  // gallery is cleared, so that what was under way then is dropped.
  const opening = { queue: [], total: 0, done: 0, cards: [], skipped: 0, started: 0, running: false, round: 0 };
  // The gallery's files by name and digest, so that a file opened again is
  // shown once.
  const shownFiles = new Map();
  let zipping = false;

  // ---- Files that belong beside index.html

  // Each script takes its own name off the line; this one also looks for the
  // styles, which hide their own name. Returns whether everything is here.
  function checkFiles() {
    const stylesName = document.getElementById('missing-viewer.css');
    if (getComputedStyle(stylesName).display === 'none') stylesName.remove();
    const missing = Array.from(page.missingFiles.querySelectorAll('code'), (code) => code.textContent);
    if (missing.length === 0) {
      page.missingFiles.remove();
      return true;
    }
    page.missingFiles.textContent = 'This page cannot work: ' + missing.join(', ') +
      (missing.length === 1 ? ' is' : ' are') + ' missing beside index.html. Keep index.html in its folder, ' +
      'together with the files it came with.';
    return false;
  }

  // ---- The workers

  // Up to MOST_WORKERS workers, each with the module; a job goes to the one
  // with the fewest under way. ask() answers with the job's result or
  // rejects with its reason, always: a worker that fails takes its jobs'
  // reasons with it and is replaced.
  const workers = { list: [], jobs: new Map(), nextId: 1, code: null, failures: 0 };

  function startWorkers() {
    // trv.js's code, then the worker's own. The page itself never calls
    // trv, whose module is made on the first call, so it never compiles it.
    const code = '(' + trvLibrary + ')();\n(' + trvWorkerCode + ')();';
    workers.code = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    const count = Math.max(1, Math.min(MOST_WORKERS, (navigator.hardwareConcurrency || 2) - 1));
    for (let i = 0; i < count; i++) workers.list.push(startWorker());
  }

  function startWorker() {
    const entry = { worker: new Worker(workers.code), busy: 0 };
    entry.worker.onmessage = ({ data }) => answer(entry, data);
    entry.worker.onerror = (event) => {
      event.preventDefault();
      replaceWorker(entry, 'the decoder could not start: ' + (event.message || 'its script failed'));
    };
    return entry;
  }

  function replaceWorker(entry, reason) {
    entry.worker.terminate();
    for (const [id, job] of workers.jobs) {
      if (job.entry !== entry) continue;
      workers.jobs.delete(id);
      job.reject(new Error(reason));
    }
    // A worker that cannot even start is not started again and again.
    if (++workers.failures > 8 * MOST_WORKERS) {
      workers.list = workers.list.filter((other) => other !== entry);
      if (workers.list.length === 0) showMessage('The decoder cannot run in this browser: ' + reason + '.');
      return;
    }
    workers.list[workers.list.indexOf(entry)] = startWorker();
  }

  function answer(entry, { id, result, reason, progress, broken }) {
    const job = workers.jobs.get(id);
    if (!job) return;
    if (progress !== undefined) {
      if (job.onProgress) job.onProgress(progress);
      return;
    }
    workers.jobs.delete(id);
    entry.busy--;
    if (reason === undefined) job.resolve(result);
    else job.reject(new Error(reason));
    if (broken) replaceWorker(entry, reason);
  }

  function ask(kind, message, onProgress) {
    if (workers.list.length === 0) return Promise.reject(new Error('the decoder cannot run in this browser'));
    const entry = workers.list.reduce((least, other) => (other.busy < least.busy ? other : least));
    const id = workers.nextId++;
    entry.busy++;
    return new Promise((resolve, reject) => {
      workers.jobs.set(id, { resolve, reject, onProgress, entry });
      entry.worker.postMessage(Object.assign({ id, kind }, message));
    });
  }

  // ---- Formatting

  function formatBytes(count) {
    return count.toLocaleString('en') + (count === 1 ? ' byte' : ' bytes');
  }

  function formatSize(count) {
    if (count < 1024) return formatBytes(count);
    if (count < 1024 * 1024) return (count / 1024).toFixed(1) + ' KB';
    return (count / (1024 * 1024)).toFixed(1) + ' MB';
  }

  function countOf(count, one, many) {
    return count.toLocaleString('en') + ' ' + (count === 1 ? one : many);
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // A line for what went wrong outside any card, where it is seen.
  function showMessage(text) {
    page.galleryBar.hidden = false;
    page.status.textContent = text;
  }

  // ---- Pictures onto canvases

  // The colour numbers' RGBA as one 32-bit word each, in the byte order of
  // the machine, for filling ImageData four bytes at a time.
  function paletteWords(colours) {
    const bytes = new Uint8Array(4 * colours.length);
    colours.forEach((rgb, colour) => bytes.set([rgb[0], rgb[1], rgb[2], 255], 4 * colour));
    return new Uint32Array(bytes.buffer);
  }

  // One canvas pixel per picture pixel; the shown aspect comes from CSS.
  function paintPicture(canvas, picture) {
    canvas.width = picture.width;
    canvas.height = picture.lines;
    const context = canvas.getContext('2d');
    const image = context.createImageData(picture.width, picture.lines);
    const words = new Uint32Array(image.data.buffer);
    const pixels = picture.pixels;
    for (let i = 0; i < pixels.length; i++) words[i] = view.palette[pixels[i]];
    context.putImageData(image, 0, 0);
  }

  // The picture's thumbnail onto its card's canvas: averaged when smaller
  // than the picture, so that one-pixel lines stay visible; at full size
  // (each line of a 200-line picture twice) shown pixelated. The worker
  // makes it an ImageBitmap, handed over without a copy on this thread:
  // drawing 1,000 thumbnails' pixels here held the thread up to 70 ms.
  function drawThumbnail(canvas, thumbnail) {
    canvas.width = thumbnail.width;
    canvas.height = thumbnail.height;
    canvas.classList.toggle('full-size', thumbnail.width >= WIDTH);
    canvas.getContext('bitmaprenderer').transferFromImageBitmap(thumbnail.bitmap);
  }

  // Device pixels across a card's picture in `grid` (the gallery or the made
  // pictures) as it is laid out now: a column less the card's two borders.
  function thumbnailWidth(grid) {
    const column = parseFloat(getComputedStyle(grid).gridTemplateColumns) || WIDTH;
    return Math.ceil((column - 2) * (window.devicePixelRatio || 1));
  }

  // ---- Gallery cards

  function pictureLabel(name, lines, lineScale) {
    const shape = lineScale > 1 ? ', pixels twice as tall as wide' : '';
    return name + ': 640 × ' + lines + ' picture' + shape;
  }

  function cardCaption(name, details) {
    const caption = element('figcaption');
    const title = element('span', 'card-name', name);
    title.title = name;
    caption.append(title, element('span', 'card-details', details));
    return caption;
  }

  // picture: what trv.thumbnail gives.
  function pictureCard(name, file, picture) {
    const card = element('figure', 'card');
    card.setAttribute('role', 'listitem');
    Object.assign(card.dataset, {
      name, status: 'ok', lines: picture.lines, lineScale: picture.lineScale,
      streamBytes: picture.streamBytes, fileBytes: file.size,
    });
    cardFiles.set(card, file);
    const open = element('button', 'card-picture');
    open.type = 'button';
    open.setAttribute('aria-label', 'View ' + pictureLabel(name, picture.lines, picture.lineScale));
    const canvas = element('canvas');
    drawThumbnail(canvas, picture.thumbnail);
    open.append(canvas);
    open.addEventListener('click', () => openViewer(card));
    card.append(open, cardCaption(name, '640 × ' + picture.lines + ' · ' + formatSize(file.size)));
    return card;
  }

  function errorCard(name, fileBytes, reason) {
    const card = element('figure', 'card card-error');
    card.setAttribute('role', 'listitem');
    card.setAttribute('aria-label', name + ': cannot be shown: ' + reason);
    Object.assign(card.dataset, { name, status: reason, fileBytes });
    const panel = element('div', 'card-problem');
    panel.append(element('span', 'problem-mark', '!'), element('p', 'problem-reason', reason));
    card.append(panel, cardCaption(name, formatSize(fileBytes)));
    return card;
  }

  // entry: { name, file } or, for a file that could not even be had,
  // { name, reason }. Its card and the key that tells it from other files.
  async function openEntry(entry, width) {
    if (!entry.file) return { card: errorCard(entry.name, 0, entry.reason), key: null };
    let opened;
    try {
      opened = await ask('open', { file: entry.file, width });
    } catch (error) {
      opened = { reason: error.message, digest: null };
    }
    const key = opened.digest ? entry.name + '\n' + opened.digest : null;
    const card = opened.reason !== undefined ? errorCard(entry.name, entry.file.size, opened.reason)
      : pictureCard(entry.name, entry.file, opened);
    return { card, key };
  }

  // The pictures the large view steps through: those beside `card`, in the
  // gallery or among the pictures made from PNG files.
  function picturesBeside(card) {
    return Array.from(card.parentElement.querySelectorAll('.card[data-status="ok"]'));
  }

  // Every button of the gallery's bar can act, or is disabled; the bar shows
  // once there are cards or work under way.
  function updateGalleryBar() {
    const count = page.gallery.children.length;
    const pictures = page.gallery.querySelector('.card[data-status="ok"]') !== null;
    page.galleryBar.hidden = count === 0 && !opening.running && !page.status.textContent;
    page.dropHint.hidden = count !== 0 || opening.running;
    page.zipButton.disabled = page.zipShape.disabled = !pictures || zipping;
    page.clearButton.disabled = count === 0 && !opening.running;
    page.galleryBar.classList.toggle('working', opening.running || zipping);
  }

  function showProgress(done, total) {
    page.progress.hidden = done >= total;
    page.progress.max = total;
    page.progress.value = done;
  }

  function describeBatch(cards, skipped, milliseconds) {
    const failed = cards.filter((card) => card.dataset.status !== 'ok').length;
    const files = cards.length + skipped;
    const count = (number) => number.toLocaleString('en');
    let text = 'Opened ' + count(cards.length - failed) + ' of ' + countOf(files, 'file', 'files') + ' in ' +
      (milliseconds / 1000).toFixed(2) + ' s';
    if (failed > 0) text += '; ' + count(failed) + (failed === 1 ? ' is' : ' are') + ' not a picture that can be shown';
    if (skipped > 0) text += '; ' + count(skipped) + (skipped === 1 ? ' was' : ' were') + ' in the gallery already';
    return text + '. ' + count(page.gallery.children.length) + ' in the gallery.';
  }

  // entries: [{ name, file }]. Every file becomes a card, in name order; a
  // bad one becomes a card that says why; a file of the same name and bytes
  // as one in the gallery is left out. Files go to the workers a few at a
  // time, and their cards show as they come, under a progress line.
  function openFiles(entries) {
    if (entries.length === 0) return;
    const sorted = entries.slice().sort((a, b) =>
      a.name.localeCompare(b.name, undefined, { numeric: true, sensitivity: 'base' }));
    if (!opening.running) Object.assign(opening, { total: 0, done: 0, cards: [], skipped: 0, started: performance.now() });
    opening.queue.push(...sorted);
    opening.total += sorted.length;
    delete page.status.dataset.milliseconds;
    if (!opening.running) pumpFiles();
  }

  async function pumpFiles() {
    const round = opening.round;
    opening.running = true;
    updateGalleryBar();
    const width = thumbnailWidth(page.gallery);
    while (opening.queue.length > 0) {
      const batch = opening.queue.splice(0, FILES_AT_ONCE * Math.max(1, workers.list.length));
      const opened = await Promise.all(batch.map((entry) => openEntry(entry, width)));
      if (round !== opening.round) return;
      const fresh = opened.filter(({ card, key }) => {
        if (key !== null && shownFiles.has(key)) return false;
        if (key !== null) shownFiles.set(key, card);
        return true;
      }).map(({ card }) => card);
      page.gallery.append(...fresh);
      opening.cards.push(...fresh);
      opening.skipped += opened.length - fresh.length;
      opening.done += batch.length;
      page.status.textContent = 'Opening ' + opening.done.toLocaleString('en') + ' of ' +
        countOf(opening.total, 'file', 'files') + '…';
      showProgress(opening.done, opening.total);
      updateGalleryBar();
    }
    opening.running = false;
    requestAnimationFrame(() => {
      // A drop that came before this frame runs a batch of its own, which
      // reports for itself; the counts are already that batch's.
      if (round !== opening.round || opening.running) return;
      const milliseconds = performance.now() - opening.started;
      page.status.textContent = describeBatch(opening.cards, opening.skipped, milliseconds);
      page.status.dataset.milliseconds = milliseconds.toFixed(1);
      showProgress(1, 1);
      updateGalleryBar();
      // The first picture takes the keys; a card that says why a file
      // cannot be shown has no button to take them.
      const first = opening.cards.find((card) => card.dataset.status === 'ok');
      if (!page.viewer.open) settleFocus(first ? first.querySelector('button') : page.openFilesButton);
    });
  }

  // The sample picture that example.js carries, opened like a dropped file.
  function showExample() {
    const bytes = new Uint8Array(trvExample.hex.match(/../g).map((pair) => parseInt(pair, 16)));
    openFiles([{ name: trvExample.name, file: new File([bytes], trvExample.name) }]);
  }

  function clearGallery() {
    opening.queue.length = 0;
    opening.running = false;
    opening.round++;
    shownFiles.clear();
    page.gallery.replaceChildren();
    page.status.textContent = '';
    delete page.status.dataset.milliseconds;
    showProgress(1, 1);
    updateGalleryBar();
    settleFocus(page.openFilesButton);
  }

  // ---- Focus

  // A button that hides itself or is disabled, or a card that goes, leaves
  // focus on the page's body, where no key does anything: `fallback` takes
  // it then.
  function settleFocus(fallback) {
    const active = document.activeElement;
    const lost = !active || active === document.body || active.disabled || !active.isConnected ||
      !active.checkVisibility();
    if (lost) fallback.focus();
  }

  // ---- The large view

  // Opened first, so that showing the picture fits it to the stage's size.
  function openViewer(card) {
    if (!page.viewer.open) page.viewer.showModal();
    showInViewer(card);
    page.stage.focus();
  }

  // The facts at once; the picture once its file is read and decoded again,
  // unless another picture was asked for meanwhile. The canvas's
  // data-shown names the picture it holds.
  function showInViewer(card) {
    view.card = card;
    const lines = Number(card.dataset.lines);
    const lineScale = Number(card.dataset.lineScale);
    delete page.largeCanvas.dataset.shown;
    drawLarge(card);
    page.largeCanvas.setAttribute('aria-label', pictureLabel(card.dataset.name, lines, lineScale));
    page.title.textContent = card.dataset.name;
    const cards = picturesBeside(card);
    page.position.textContent = (cards.indexOf(card) + 1) + ' of ' + cards.length;
    page.previous.disabled = page.next.disabled = cards.length < 2;
    showFacts(card.dataset, lines, lineScale);
    page.downloadShown.textContent = 'Save PNG (640 × ' + SHOWN_LINES + ')';
    page.downloadExact.textContent = 'Save PNG · exact pixels (640 × ' + lines + ')';
    page.downloadExact.hidden = lineScale === 1;
    page.downloadShown.disabled = page.downloadExact.disabled = false;
    settleFocus(page.stage);
    applyZoom();
  }

  async function drawLarge(card) {
    const drawing = {};
    view.drawing = drawing;
    let picture = null, reason = '';
    try {
      picture = await ask('decode', { file: cardFiles.get(card) });
      await view.ready;
    } catch (error) {
      reason = error.message;  // the file changed or went since it was opened
    }
    if (view.drawing !== drawing) return;
    if (picture) {
      paintPicture(page.largeCanvas, picture);
    } else {
      page.largeCanvas.width = WIDTH;  // an empty stage, and the reason beside its number
      page.position.textContent += ' · ' + reason;
      page.downloadShown.disabled = page.downloadExact.disabled = true;
      settleFocus(page.stage);
    }
    page.largeCanvas.dataset.shown = card.dataset.name;
  }

  function showFacts(facts, lines, lineScale) {
    const streamBytes = Number(facts.streamBytes);
    const trailing = Number(facts.fileBytes) - streamBytes;
    const rows = [
      ['Size', '640 × ' + lines + ' pixels, 8 colours'],
      ['Pixel aspect', lineScale > 1 ? '1 : 2, twice as tall as wide (shown 640 × 400)' : '1 : 1, square'],
      ['Stream', formatBytes(streamBytes)],
      ['Trailing data', trailing > 0 ? formatBytes(trailing) + ' after the picture' : 'none'],
      ['File', formatBytes(Number(facts.fileBytes))],
    ];
    page.facts.replaceChildren(...rows.flatMap(([term, value]) => [element('dt', '', term), element('dd', '', value)]));
  }

  function step(offset) {
    const cards = picturesBeside(view.card);
    const index = cards.indexOf(view.card);
    showInViewer(cards[(index + offset + cards.length) % cards.length]);
  }

  function setZoom(zoom) {
    view.zoom = zoom;
    applyZoom();
  }

  // Fit: the largest size that fits the stage; 1x and 2x: one or two CSS
  // pixels across per picture pixel, the height from the true aspect. The
  // stage's layout size, not its box on screen: the view's fade-in scales
  // that box down while it runs.
  function applyZoom() {
    if (!view.card) return;
    const shownHeight = Number(view.card.dataset.lines) * Number(view.card.dataset.lineScale);
    let scale = Number(view.zoom);
    if (view.zoom === 'fit') {
      const stage = page.stage;
      scale = Math.max(0.1, Math.min((stage.offsetWidth - 16) / WIDTH, (stage.offsetHeight - 16) / shownHeight));
    }
    page.largeCanvas.style.width = WIDTH * scale + 'px';
    page.largeCanvas.style.height = shownHeight * scale + 'px';
    page.largeCanvas.classList.toggle('shrunk', scale < 1);
    document.querySelectorAll('[data-zoom]').forEach((button) =>
      button.setAttribute('aria-pressed', String(button.dataset.zoom === view.zoom)));
  }

  // The view's keys, wherever focus is while it is open.
  function viewerKeys(event) {
    if (!page.viewer.open) return;
    const actions = {
      Escape: closeViewer, ArrowLeft: () => step(-1), ArrowRight: () => step(1),
      f: () => setZoom('fit'), F: () => setZoom('fit'), 0: () => setZoom('fit'),
      1: () => setZoom('1'), 2: () => setZoom('2'),
    };
    const action = actions[event.key];
    if (!action || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    action();
  }

  // A horizontal swipe across the picture steps to the next or previous one.
  function watchSwipes() {
    let start = null;
    page.stage.addEventListener('pointerdown', (event) => {
      start = event.isPrimary && event.pointerType !== 'mouse' ? { x: event.clientX, y: event.clientY } : null;
    });
    page.stage.addEventListener('pointerup', (event) => {
      if (!start) return;
      const across = event.clientX - start.x;
      const down = event.clientY - start.y;
      start = null;
      if (Math.abs(across) > 60 && Math.abs(across) > 2 * Math.abs(down)) step(across < 0 ? 1 : -1);
    });
  }

  // Closing a modal dialog hands focus back to what had it when the dialog
  // opened, the card first viewed; the card viewed last takes it at once,
  // within the same event, so that no key or check in between finds it
  // elsewhere. Escape closes the view here rather than by the dialog's own
  // cancel, whose close event comes a task later, and then must not move
  // focus again: it may have gone on by then.
  function closeViewer() {
    if (!page.viewer.open) return;
    view.closedHere = true;
    page.viewer.close();
    returnFocus();
  }

  // A close the browser asked for itself (a close request of the system).
  function closedByBrowser() {
    if (!view.closedHere) returnFocus();
    view.closedHere = false;
  }

  function returnFocus() {
    const button = view.card && view.card.isConnected && view.card.querySelector('button');
    if (button) button.focus();
    else settleFocus(page.openFilesButton);
  }

  // ---- PNG files

  // The file's own name without its folders and ending: "colour_bars_200".
  function stem(name) {
    const file = name.slice(name.lastIndexOf('/') + 1);
    return file.replace(/\.[^.]*$/, '') || file;
  }

  // A picture's PNG name, its folders kept: "NAME.png" as shown, and for the
  // exact pixels of a 200-line picture "NAME-640x200.png", so that the two
  // never take each other's name.
  function pngPath(name, lines, exactPixels) {
    const shape = exactPixels && lines !== SHOWN_LINES ? '-640x' + lines : '';
    return name.slice(0, name.lastIndexOf('/') + 1) + stem(name) + shape + '.png';
  }

  function saveBlob(blob, name) {
    const link = element('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // The picture as the PNG that trvtool convert writes, with or without
  // --exact-pixels.
  async function downloadPng(exactPixels) {
    const card = view.card;
    const name = pngPath(card.dataset.name, Number(card.dataset.lines), exactPixels);
    try {
      const png = await ask('png', { file: cardFiles.get(card), exactPixels });
      saveBlob(new Blob([png], { type: 'image/png' }), name.slice(name.lastIndexOf('/') + 1));
    } catch (error) {
      page.position.textContent = 'cannot save: ' + error.message;
    }
  }

  // ---- Every picture in one zip

  // "NAME (2).png" for the second picture that would have the same path.
  function uniquePath(path, taken) {
    let unique = path;
    for (let copy = 2; taken.has(unique.toLowerCase()); copy++) unique = path.replace(/\.png$/, ' (' + copy + ').png');
    taken.add(unique.toLowerCase());
    return unique;
  }

  // The folder the pictures share, else "pictures".
  function zipName(cards) {
    const folders = new Set(cards.map((card) => card.dataset.name.split('/')[0]));
    const [only] = folders;
    return (folders.size === 1 && cards[0].dataset.name.includes('/') ? only : 'pictures') + '.zip';
  }

  function showZipProgress(done, total) {
    showProgress(done, total);
    page.status.textContent = 'Making the zip: ' + done.toLocaleString('en') + ' of ' +
      countOf(total, 'picture', 'pictures') + ' as PNG…';
  }

  // Every picture of the gallery as PNG, folders kept, in one zip made in a
  // worker, which tells how far it is as it goes.
  async function saveAllAsZip() {
    const cards = Array.from(page.gallery.querySelectorAll('.card[data-status="ok"]'));
    if (cards.length === 0 || zipping) return;
    const exactPixels = page.zipShape.value === 'exact';
    const taken = new Set();
    const entries = cards.map((card) => ({
      path: uniquePath(pngPath(card.dataset.name, Number(card.dataset.lines), exactPixels), taken),
      file: cardFiles.get(card),
    }));
    const hadFocus = document.activeElement === page.zipButton;
    zipping = true;
    updateGalleryBar();
    showZipProgress(0, cards.length);
    try {
      const { blob, failed } = await ask('zip', { entries, exactPixels }, (done) => showZipProgress(done, cards.length));
      const name = zipName(cards);
      saveBlob(blob, name);
      const saved = cards.length - failed.length;
      page.status.textContent = 'Saved ' + countOf(saved, 'picture', 'pictures') + ' as PNG in ' + name +
        (failed.length ? '; not saved: ' + failed.map((entry) => entry.path + ': ' + entry.reason).join('; ') : '') + '.';
    } catch (error) {
      page.status.textContent = 'No zip made: ' + error.message + '.';
    } finally {
      zipping = false;
      showProgress(1, 1);
      updateGalleryBar();
      if (hadFocus) settleFocus(page.zipButton);
    }
  }

  // ---- Making a picture from a PNG

  // trvtool encode's choices as the page's controls give them.
  function makeChoices() {
    const hex = page.makeBackground.value;
    const background = hex ? [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) : null;
    return { lines: 0, dither: page.makeDither.checked, background };
  }

  function cardButton(text, onClick) {
    const button = element('button', 'button small', text);
    button.type = 'button';
    button.addEventListener('click', onClick);
    return button;
  }

  // made: { stream, picture } as the worker makes them; halved: the same
  // for the 200-line picture of a doubled 640 x 400 image, which the card
  // then offers.
  function madeCard(name, made, halved) {
    const card = pictureCard(name, new File([made.stream], name), made.picture);
    card.classList.add('card-made');
    const caption = card.querySelector('figcaption');
    const save = cardButton('Save ' + name, () => saveBlob(new Blob([made.stream], { type: 'application/octet-stream' }), name));
    save.classList.add('primary', 'save-made');
    caption.append(save);
    if (halved) {
      const halve = cardButton('Make it 200 lines (--lines 200)', () => {
        const shorter = madeCard(name, halved, null);
        card.replaceWith(shorter);
        shorter.querySelector('.save-made').focus();
      });
      halve.classList.add('make-halved');
      caption.append(halve);
    }
    return card;
  }

  async function makePicture(file) {
    const name = stem(file.name) + '.trv';
    const choices = makeChoices();
    let card;
    try {
      const made = await ask('make', { file, choices, width: thumbnailWidth(page.makeResults) });
      card = madeCard(name, made, made.halved);
    } catch (error) {
      card = errorCard(file.name, file.size, error.message);
      // Tried again with the choices made since, such as a background.
      const again = cardButton('Try again with these choices', async () => {
        const hadFocus = card.contains(document.activeElement);
        const remade = await makePicture(file);
        card.replaceWith(remade);
        if (hadFocus) remade.querySelector('figcaption button').focus();
      });
      again.classList.add('make-again');
      card.querySelector('figcaption').append(again);
    }
    return card;
  }

  async function makePictures(files) {
    for (const file of files) page.makeResults.prepend(await makePicture(file));
  }

  // ---- Dropping and picking files

  function isPicturePath(name) {
    return PICTURE_NAME.test(name);
  }

  function readDirectoryBatch(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
  }

  // What could not be read stands in the gallery with its reason.
  function unreadable(entry, error) {
    return { name: entry.fullPath.replace(/^\//, '') || entry.name, reason: 'cannot read ' +
      (entry.isDirectory ? 'the folder: ' : 'the file: ') + (error && (error.message || error.name) || 'unknown error') };
  }

  // A folder's pictures, its subfolders included; other files are left out.
  async function folderFiles(directory) {
    const reader = directory.createReader();
    const found = [];
    try {
      for (let batch = await readDirectoryBatch(reader); batch.length > 0; batch = await readDirectoryBatch(reader)) {
        for (const entry of batch) found.push(...await entryFiles(entry, true));
      }
    } catch (error) {
      found.push(unreadable(directory, error));
    }
    return found;
  }

  async function entryFiles(entry, inFolder) {
    if (entry.isDirectory) return folderFiles(entry);
    if (inFolder && !isPicturePath(entry.name)) return [];
    try {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      return [{ name: inFolder ? entry.fullPath.replace(/^\//, '') : file.name, file }];
    } catch (error) {
      return [unreadable(entry, error)];
    }
  }

  // Dropped files are all shown; dropped folders give their pictures.
  async function droppedFiles(transfer) {
    const entries = Array.from(transfer.items || [])
      .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null))
      .filter(Boolean);
    if (entries.length === 0) return Array.from(transfer.files).map((file) => ({ name: file.name, file }));
    return (await Promise.all(entries.map((entry) => entryFiles(entry, false)))).flat();
  }

  function pickedFiles(input, fromFolder) {
    const files = Array.from(input.files)
      .filter((file) => !fromFolder || isPicturePath(file.name))
      .map((file) => ({ name: (fromFolder && file.webkitRelativePath) || file.name, file }));
    input.value = '';
    return files;
  }

  function hasFiles(event) {
    return event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  }

  function watchDrops() {
    let depth = 0;
    const settle = () => {
      depth = 0;
      document.body.classList.remove('dragging');
      page.make.classList.remove('drag-target');
    };
    document.addEventListener('dragenter', (event) => {
      if (!hasFiles(event)) return;
      depth++;
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
      if (--depth <= 0) settle();
    });
    document.addEventListener('dragover', (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      page.make.classList.toggle('drag-target', page.make.contains(event.target));
    });
    document.addEventListener('drop', (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      const intoMake = page.make.contains(event.target);
      settle();
      if (intoMake) makePictures(Array.from(event.dataTransfer.files));
      else droppedFiles(event.dataTransfer).then(openFiles);
    });
  }

  function wireButton(buttonId, inputId, onFiles) {
    const input = document.getElementById(inputId);
    document.getElementById(buttonId).addEventListener('click', () => input.click());
    input.addEventListener('change', () => onFiles(input));
  }

  // ---- Installed as an app, when served from a web site

  // The manifest and the worker that keeps the page's files for offline use
  // mean nothing from file://, where the page is on disk already. Files the
  // system opens with the installed app arrive through launchQueue; one
  // picture is then shown large.
  function watchAsApp() {
    if (/^https?:$/.test(location.protocol)) {
      const manifest = element('link');
      manifest.rel = 'manifest';
      manifest.href = 'manifest.webmanifest';
      document.head.append(manifest);
      if ('serviceWorker' in navigator) {
        navigator.serviceWorker.register('service_worker.js').catch((error) =>
          showMessage('This page will not work offline: ' + error.message + '.'));
      }
    }
    if (!('launchQueue' in window)) return;
    window.launchQueue.setConsumer(async (launch) => {
      const handed = await Promise.all(launch.files.map(async (handle) => {
        try {
          const file = await handle.getFile();
          return { name: file.name, file };
        } catch (error) {
          return { name: handle.name, reason: 'cannot read the file: ' + (error.message || error.name) };
        }
      }));
      if (handed.length === 0) return;
      const before = page.gallery.children.length;
      openFiles(handed);
      if (handed.length === 1) showWhenOpened(before, handed[0].name);
    });
  }

  // Once the gallery has the file it was handed, shows that picture large.
  function showWhenOpened(before, name) {
    const watcher = new MutationObserver(() => {
      const card = Array.from(page.gallery.children).slice(before).find((node) => node.dataset.name === name);
      if (!card && opening.running) return;
      watcher.disconnect();
      if (card && card.dataset.status === 'ok') openViewer(card);
    });
    watcher.observe(page.gallery, { childList: true });
  }

  function start() {
    const complete = checkFiles();
    wireButton('open-files-button', 'open-files', (input) => openFiles(pickedFiles(input, false)));
    wireButton('open-folder-button', 'open-folder', (input) => openFiles(pickedFiles(input, true)));
    wireButton('make-button', 'make-input', (input) => {
      const files = Array.from(input.files);
      input.value = '';
      makePictures(files);
    });
    page.clearButton.addEventListener('click', clearGallery);
    document.getElementById('example-button').addEventListener('click', showExample);
    page.previous.addEventListener('click', () => step(-1));
    page.next.addEventListener('click', () => step(1));
    document.getElementById('close-button').addEventListener('click', closeViewer);
    document.querySelectorAll('[data-zoom]').forEach((button) =>
      button.addEventListener('click', () => setZoom(button.dataset.zoom)));
    page.downloadShown.addEventListener('click', () => downloadPng(false));
    page.downloadExact.addEventListener('click', () => downloadPng(true));
    page.zipButton.addEventListener('click', saveAllAsZip);
    document.addEventListener('keydown', viewerKeys);
    page.viewer.addEventListener('close', closedByBrowser);
    page.viewer.addEventListener('click', (event) => {
      if (event.target === page.stage) closeViewer();
    });
    window.addEventListener('resize', applyZoom);
    // What no code here awaits still ends on the page, not only in the console.
    window.addEventListener('unhandledrejection', (event) => {
      event.preventDefault();
      showMessage('Something went wrong: ' + (event.reason && event.reason.message || event.reason) + '.');
    });
    watchDrops();
    watchSwipes();
    updateGalleryBar();
    if (!complete || typeof trvLibrary !== 'function' || typeof trvWorkerCode !== 'function') return;
    startWorkers();
    view.ready = ask('hello', {}).then(({ colours, version }) => {
      document.getElementById('version').textContent = 'Decoder ' + version + '.';
      view.palette = paletteWords(colours);
    });
    view.ready.catch((error) => showMessage('The decoder cannot run in this browser: ' + error.message + '.'));
    watchAsApp();
  }

  start();
})();
