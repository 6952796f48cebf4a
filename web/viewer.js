// The viewer page: opens pictures into a gallery, shows one large, saves PNG
// files one by one or all in a zip, and turns PNG files back into pictures.
// Everything runs in the page through trv.js; nothing is sent anywhere.
(function () {
  'use strict';

  const WIDTH = 640;
  const SHOWN_LINES = 400;       // every picture is shown 640 x 400: 200-line pixels are twice as tall
  const PICTURE_NAME = /\.(trv|tr4)$/i;
  const FILES_AT_ONCE = 4;       // dropped files read at a time, so that a large drop never holds them all
  const FRAME_MILLISECONDS = 50; // the zip's work between two repaints of its progress bar

  const page = {
    gallery: document.getElementById('gallery'),
    galleryBar: document.getElementById('gallery-bar'),
    dropHint: document.getElementById('drop-hint'),
    status: document.getElementById('status'),
    make: document.getElementById('make'),
    makeResults: document.getElementById('make-results'),
    viewer: document.getElementById('viewer'),
    stage: document.getElementById('stage'),
    largeCanvas: document.getElementById('large-canvas'),
    facts: document.getElementById('facts'),
    title: document.getElementById('viewer-title'),
    position: document.getElementById('viewer-position'),
    downloadShown: document.getElementById('download-shown'),
    downloadExact: document.getElementById('download-exact'),
    zipButton: document.getElementById('zip-button'),
    zipShape: document.getElementById('zip-shape'),
    zipProgress: document.getElementById('zip-progress'),
  };
  const view = { card: null, zoom: 'fit', drawing: null };
  // Each picture card's file, read again when the picture is viewed or saved:
  // the gallery keeps only the small thumbnails.
  const cardFiles = new WeakMap();

  // The colour numbers' RGBA as one 32-bit word each, in the byte order of
  // the machine, for filling ImageData four bytes at a time.
  const paletteWords = (function () {
    const bytes = new Uint8Array(4 * trv.colours.length);
    trv.colours.forEach((rgb, colour) => bytes.set([rgb[0], rgb[1], rgb[2], 255], 4 * colour));
    return new Uint32Array(bytes.buffer);
  })();

  // ---- Formatting

  function formatBytes(count) {
    return count.toLocaleString('en') + (count === 1 ? ' byte' : ' bytes');
  }

  function formatSize(count) {
    if (count < 1024) return formatBytes(count);
    if (count < 1024 * 1024) return (count / 1024).toFixed(1) + ' KB';
    return (count / (1024 * 1024)).toFixed(1) + ' MB';
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // ---- Pictures onto canvases

  // One canvas pixel per picture pixel; the shown aspect comes from CSS.
  function paintPicture(canvas, picture) {
    canvas.width = picture.width;
    canvas.height = picture.lines;
    const context = canvas.getContext('2d');
    const image = context.createImageData(picture.width, picture.lines);
    const words = new Uint32Array(image.data.buffer);
    const pixels = picture.pixels;
    for (let i = 0; i < pixels.length; i++) words[i] = paletteWords[pixels[i]];
    context.putImageData(image, 0, 0);
  }

  // The picture's thumbnail onto its card's canvas: averaged when smaller
  // than the picture, so that one-pixel lines stay visible; at full size
  // (each line of a 200-line picture twice) shown pixelated.
  function drawThumbnail(canvas, thumbnail) {
    canvas.width = thumbnail.width;
    canvas.height = thumbnail.height;
    canvas.classList.toggle('full-size', thumbnail.width >= WIDTH);
    canvas.getContext('2d').putImageData(new ImageData(thumbnail.data, thumbnail.width, thumbnail.height), 0, 0);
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

  // The file's card, its thumbnail `width` device pixels across; a file
  // larger than any picture is refused unread.
  async function openEntry(entry, width) {
    try {
      trv.checkSize(entry.file.size);
      return pictureCard(entry.name, entry.file, trv.thumbnail(await readBytes(entry.file), width));
    } catch (error) {
      return errorCard(entry.name, entry.file.size, error.message);
    }
  }

  // The pictures the large view steps through: those beside `card`, in the
  // gallery or among the pictures made from PNG files.
  function picturesBeside(card) {
    return Array.from(card.parentElement.querySelectorAll('.card[data-status="ok"]'));
  }

  function updateGalleryBar(message) {
    const count = page.gallery.children.length;
    page.galleryBar.hidden = count === 0;
    page.dropHint.hidden = count !== 0;
    page.status.textContent = message;
  }

  function describeBatch(cards, milliseconds) {
    const failed = cards.filter((card) => card.dataset.status !== 'ok').length;
    let text = 'Opened ' + (cards.length - failed) + ' of ' + cards.length +
      (cards.length === 1 ? ' file' : ' files') + ' in ' + (milliseconds / 1000).toFixed(2) + ' s';
    if (failed > 0) text += '; ' + failed + (failed === 1 ? ' is' : ' are') + ' not a picture that can be shown';
    return text + '. ' + page.gallery.children.length + ' in the gallery.';
  }

  // entries: [{ name, file }]. Every file becomes a card, in name order; a
  // bad one becomes a card that says why. Files are read a few at a time, and
  // their cards shown as they come.
  async function openFiles(entries) {
    if (entries.length === 0) return;
    const started = performance.now();
    const sorted = entries.slice().sort((a, b) =>
      a.name.localeCompare(b.name, undefined, { numeric: true, sensitivity: 'base' }));
    const width = thumbnailWidth(page.gallery);
    const cards = [];
    for (let first = 0; first < sorted.length; first += FILES_AT_ONCE) {
      const opened = await Promise.all(sorted.slice(first, first + FILES_AT_ONCE).map((entry) => openEntry(entry, width)));
      page.gallery.append(...opened);
      cards.push(...opened);
    }
    requestAnimationFrame(() => {
      const milliseconds = performance.now() - started;
      page.status.dataset.milliseconds = milliseconds.toFixed(1);
      updateGalleryBar(describeBatch(cards, milliseconds));
    });
  }

  // The file's bytes; throws the reason when they cannot be read.
  async function readBytes(file) {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      throw new Error('cannot read the file: ' + (error.message || error.name));
    }
  }

  // The sample picture that example.js carries, opened like a dropped file.
  function showExample() {
    const bytes = new Uint8Array(trvExample.hex.match(/../g).map((pair) => parseInt(pair, 16)));
    openFiles([{ name: trvExample.name, file: new File([bytes], trvExample.name) }]);
  }

  function clearGallery() {
    page.gallery.replaceChildren();
    delete page.status.dataset.milliseconds;
    updateGalleryBar('');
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
    showFacts(card.dataset, lines, lineScale);
    page.downloadShown.textContent = 'Save PNG (640 × ' + SHOWN_LINES + ')';
    page.downloadExact.textContent = 'Save PNG · exact pixels (640 × ' + lines + ')';
    page.downloadExact.hidden = lineScale === 1;
    applyZoom();
  }

  async function drawLarge(card) {
    const drawing = {};
    view.drawing = drawing;
    let picture = null, reason = '';
    try {
      picture = trv.decode(await readBytes(cardFiles.get(card)));
    } catch (error) {
      reason = error.message;  // the file changed or went since it was opened
    }
    if (view.drawing !== drawing) return;
    if (picture) {
      paintPicture(page.largeCanvas, picture);
    } else {
      page.largeCanvas.width = WIDTH;  // an empty stage, and the reason beside its number
      page.position.textContent += ' · ' + reason;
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

  function viewerKeys(event) {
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
  // cancel, whose close event comes a task later.
  function closeViewer() {
    page.viewer.close();
    returnFocus();
  }

  function returnFocus() {
    const button = view.card && view.card.querySelector('button');
    if (button) button.focus();
  }

  // ---- PNG files

  // The file's own name without its folders and ending: "colour_bars_200".
  function stem(name) {
    const file = name.slice(name.lastIndexOf('/') + 1);
    return file.replace(/\.[^.]*$/, '') || file;
  }

  // A picture's path in the zip: its folders kept, its ending made ".png".
  function pngPath(name) {
    return name.slice(0, name.lastIndexOf('/') + 1) + stem(name) + '.png';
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

  // The card's picture as the PNG that trvtool convert writes, with or
  // without --exact-pixels.
  async function cardPng(card, exactPixels) {
    return trv.png(await readBytes(cardFiles.get(card)), { exactPixels });
  }

  async function downloadPng(exactPixels) {
    const card = view.card;
    try {
      saveBlob(new Blob([await cardPng(card, exactPixels)], { type: 'image/png' }), stem(card.dataset.name) + '.png');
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

  function nextFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  function showZipProgress(done, total) {
    page.zipProgress.max = total;
    page.zipProgress.value = done;
    page.status.textContent = 'Making the zip: ' + done.toLocaleString('en') + ' of ' +
      total.toLocaleString('en') + (total === 1 ? ' picture' : ' pictures') + ' as PNG…';
  }

  // Every picture of the gallery as PNG, folders kept, in one zip made here;
  // the progress bar repaints every few dozen milliseconds.
  async function saveAllAsZip() {
    const cards = Array.from(page.gallery.querySelectorAll('.card[data-status="ok"]'));
    if (cards.length === 0) return;
    const exactPixels = page.zipShape.value === 'exact';
    const zip = zipWriter.createZip();
    const taken = new Set();
    const failed = [];
    page.zipButton.disabled = page.zipShape.disabled = true;
    page.zipProgress.hidden = false;
    page.galleryBar.classList.add('zipping');
    let painted = performance.now();
    try {
      for (let index = 0; index < cards.length; index++) {
        try {
          zipWriter.addEntry(zip, uniquePath(pngPath(cards[index].dataset.name), taken), await cardPng(cards[index], exactPixels));
        } catch (error) {
          if (/^too many pictures/.test(error.message)) throw error;
          failed.push(cards[index].dataset.name + ': ' + error.message);
        }
        if (performance.now() - painted > FRAME_MILLISECONDS || index + 1 === cards.length) {
          showZipProgress(index + 1, cards.length);
          await nextFrame();
          painted = performance.now();
        }
      }
      const name = zipName(cards);
      saveBlob(zipWriter.finishZip(zip), name);
      const saved = cards.length - failed.length;
      page.status.textContent = 'Saved ' + saved.toLocaleString('en') + (saved === 1 ? ' picture' : ' pictures') +
        ' as PNG in ' + name + (failed.length ? '; not saved: ' + failed.join('; ') : '') + '.';
    } catch (error) {
      page.status.textContent = 'No zip made: ' + error.message + '.';
    } finally {
      page.zipButton.disabled = page.zipShape.disabled = false;
      page.zipProgress.hidden = true;
      page.galleryBar.classList.remove('zipping');
    }
  }

  // ---- Making a picture from a PNG

  function hexColour(r, g, b) {
    return '#' + [r, g, b].map((value) => value.toString(16).padStart(2, '0').toUpperCase()).join('');
  }

  function checkSize(width, height) {
    if (width !== WIDTH || (height !== 200 && height !== 400)) {
      throw new Error('image is ' + width + ' x ' + height + '; only 640 x 200 or 640 x 400 can be encoded');
    }
  }

  // A PNG's size from its header (signature, then IHDR's width and height),
  // or null for a file that is not a PNG.
  async function pngSize(file) {
    const head = new DataView(await file.slice(0, 24).arrayBuffer());
    const isPng = head.byteLength === 24 && head.getUint32(0) === 0x89504e47 && head.getUint32(12) === 0x49484452;
    return isPng ? { width: head.getUint32(16), height: head.getUint32(20) } : null;
  }

  // The image, decoded only once its size is known to be right, so that a
  // huge image is refused without being unpacked.
  async function readImage(file) {
    const size = await pngSize(file);
    if (size) checkSize(size.width, size.height);
    let bitmap;
    try {
      bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    } catch (error) {
      throw new Error('not an image this browser can read');
    }
    checkSize(bitmap.width, bitmap.height);
    return bitmap;
  }

  // The image's colour numbers, or an Error naming the first pixel that is
  // none of the 8 colours, as trvtool encode does.
  function colourNumbers(bitmap) {
    const canvas = element('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const colourOf = new Map(trv.colours.map((rgb, colour) => [(rgb[0] << 16) | (rgb[1] << 8) | rgb[2], colour]));
    const pixels = new Uint8Array(bitmap.width * bitmap.height);
    for (let i = 0; i < pixels.length; i++) {
      const r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
      const colour = colourOf.get((r << 16) | (g << 8) | b);
      if (colour === undefined) {
        throw new Error('pixel (' + (i % WIDTH) + ', ' + Math.floor(i / WIDTH) + ') is ' + hexColour(r, g, b) +
          ', not one of the 8 digital colours (#000000 to #FFFFFF with each channel 00 or FF)');
      }
      pixels[i] = colour;
    }
    return { pixels, lines: bitmap.height };
  }

  function madeCard(name, stream) {
    const card = pictureCard(name, new File([stream], name), trv.thumbnail(stream, thumbnailWidth(page.makeResults)));
    card.classList.add('card-made');
    const save = element('button', 'button primary small', 'Save ' + name);
    save.type = 'button';
    save.addEventListener('click', () => saveBlob(new Blob([stream], { type: 'application/octet-stream' }), name));
    card.querySelector('figcaption').append(save);
    return card;
  }

  async function makePicture(file) {
    const name = stem(file.name) + '.trv';
    let card;
    try {
      const image = colourNumbers(await readImage(file));
      card = madeCard(name, trv.encode(image.pixels, image.lines));
    } catch (error) {
      card = errorCard(file.name, file.size, error.message);
    }
    page.makeResults.prepend(card);
  }

  // ---- Dropping and picking files

  function isPicturePath(name) {
    return PICTURE_NAME.test(name);
  }

  function readDirectoryBatch(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
  }

  // A folder's pictures, its subfolders included; other files are left out.
  async function folderFiles(directory) {
    const reader = directory.createReader();
    const found = [];
    for (let batch = await readDirectoryBatch(reader); batch.length > 0; batch = await readDirectoryBatch(reader)) {
      for (const entry of batch) found.push(...await entryFiles(entry, true));
    }
    return found;
  }

  async function entryFiles(entry, inFolder) {
    if (entry.isDirectory) return folderFiles(entry);
    if (inFolder && !isPicturePath(entry.name)) return [];
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    return [{ name: inFolder ? entry.fullPath.replace(/^\//, '') : file.name, file }];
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
    document.addEventListener('drop', async (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      const intoMake = page.make.contains(event.target);
      settle();
      if (intoMake) Array.from(event.dataTransfer.files).forEach(makePicture);
      else openFiles(await droppedFiles(event.dataTransfer));
    });
  }

  function wireButton(buttonId, inputId, onFiles) {
    const input = document.getElementById(inputId);
    document.getElementById(buttonId).addEventListener('click', () => input.click());
    input.addEventListener('change', () => onFiles(input));
  }

  function start() {
    wireButton('open-files-button', 'open-files', (input) => openFiles(pickedFiles(input, false)));
    wireButton('open-folder-button', 'open-folder', (input) => openFiles(pickedFiles(input, true)));
    wireButton('make-button', 'make-input', (input) => {
      Array.from(input.files).forEach(makePicture);
      input.value = '';
    });
    document.getElementById('clear-button').addEventListener('click', clearGallery);
    document.getElementById('example-button').addEventListener('click', showExample);
    document.getElementById('previous-button').addEventListener('click', () => step(-1));
    document.getElementById('next-button').addEventListener('click', () => step(1));
    document.getElementById('close-button').addEventListener('click', closeViewer);
    document.querySelectorAll('[data-zoom]').forEach((button) =>
      button.addEventListener('click', () => setZoom(button.dataset.zoom)));
    page.downloadShown.addEventListener('click', () => downloadPng(false));
    page.downloadExact.addEventListener('click', () => downloadPng(true));
    page.zipButton.addEventListener('click', saveAllAsZip);
    page.viewer.addEventListener('keydown', viewerKeys);
    page.viewer.addEventListener('close', returnFocus);  // a close the browser asked for itself
    page.viewer.addEventListener('click', (event) => {
      if (event.target === page.stage) closeViewer();
    });
    window.addEventListener('resize', applyZoom);
    document.getElementById('version').textContent = 'Decoder ' + trv.version + '.';
    watchDrops();
    watchSwipes();
  }

  start();
})();
