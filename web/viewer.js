// The viewer page: opens pictures into a gallery, shows one large, saves PNG
// files, and turns PNG files back into pictures. Everything runs in the page
// through trv.js; nothing is sent anywhere.
(function () {
  'use strict';

  const WIDTH = 640;
  const SHOWN_LINES = 400;       // every picture is shown 640 x 400: 200-line pixels are twice as tall
  const PIXELS_PER_METRE = 2834; // 72 per inch, the PNG's pHYs for the picture's width
  const PICTURE_NAME = /\.(trv|tr4)$/i;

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
    downloadExact: document.getElementById('download-exact'),
    downloadSquare: document.getElementById('download-square'),
  };
  const view = { card: null, zoom: 'fit' };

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

  function showAtTrueAspect(canvas, lines, lineScale) {
    canvas.style.aspectRatio = WIDTH + ' / ' + lines * lineScale;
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

  function pictureCard(name, fileBytes, picture) {
    const card = element('figure', 'card');
    card.setAttribute('role', 'listitem');
    Object.assign(card.dataset, {
      name, status: 'ok', lines: picture.lines, lineScale: picture.lineScale,
      streamBytes: picture.streamBytes, fileBytes,
    });
    const open = element('button', 'card-picture');
    open.type = 'button';
    open.setAttribute('aria-label', 'View ' + pictureLabel(name, picture.lines, picture.lineScale));
    const canvas = element('canvas');
    paintPicture(canvas, picture);
    showAtTrueAspect(canvas, picture.lines, picture.lineScale);
    open.append(canvas);
    open.addEventListener('click', () => openViewer(card));
    card.append(open, cardCaption(name, '640 × ' + picture.lines + ' · ' + formatSize(fileBytes)));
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

  function cardFor(name, bytes) {
    try {
      return pictureCard(name, bytes.length, trv.decode(bytes));
    } catch (error) {
      return errorCard(name, bytes.length, error.message);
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
  // bad one becomes a card that says why.
  async function openFiles(entries) {
    if (entries.length === 0) return;
    const started = performance.now();
    const sorted = entries.slice().sort((a, b) =>
      a.name.localeCompare(b.name, undefined, { numeric: true, sensitivity: 'base' }));
    const contents = await Promise.all(sorted.map((entry) => readBytes(entry.file)));
    const fragment = document.createDocumentFragment();
    const cards = sorted.map((entry, index) => {
      const card = contents[index] instanceof Uint8Array
        ? cardFor(entry.name, contents[index])
        : errorCard(entry.name, entry.file.size, contents[index]);
      fragment.append(card);
      return card;
    });
    page.gallery.append(fragment);
    requestAnimationFrame(() => {
      const milliseconds = performance.now() - started;
      page.status.dataset.milliseconds = milliseconds.toFixed(1);
      updateGalleryBar(describeBatch(cards, milliseconds));
    });
  }

  // The file's bytes, or the reason they could not be read.
  async function readBytes(file) {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return 'cannot read the file: ' + (error.message || error.name);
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

  function showInViewer(card) {
    view.card = card;
    const source = card.querySelector('canvas');
    const lines = Number(card.dataset.lines);
    const lineScale = Number(card.dataset.lineScale);
    page.largeCanvas.width = WIDTH;
    page.largeCanvas.height = lines;
    page.largeCanvas.getContext('2d').drawImage(source, 0, 0);
    page.largeCanvas.setAttribute('aria-label', pictureLabel(card.dataset.name, lines, lineScale));
    page.title.textContent = card.dataset.name;
    const cards = picturesBeside(card);
    page.position.textContent = (cards.indexOf(card) + 1) + ' of ' + cards.length;
    showFacts(card.dataset, lines, lineScale);
    page.downloadExact.textContent = 'Save PNG · exact pixels (640 × ' + lines + ')';
    page.downloadSquare.textContent = 'Save PNG · square pixels (640 × ' + SHOWN_LINES + ')';
    page.downloadSquare.hidden = lineScale === 1;
    applyZoom();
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
    document.querySelectorAll('[data-zoom]').forEach((button) =>
      button.setAttribute('aria-pressed', String(button.dataset.zoom === view.zoom)));
  }

  function viewerKeys(event) {
    const actions = {
      ArrowLeft: () => step(-1), ArrowRight: () => step(1),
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

  function closeViewer() {
    page.viewer.close();
  }

  function returnFocus() {
    const button = view.card && view.card.querySelector('button');
    if (button) button.focus();
  }

  // ---- PNG files

  // CRC-32 of PNG chunks.
  const crcTable = (function () {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // A pHYs chunk with the pixel densities per metre.
  function physicalChunk(xPerMetre, yPerMetre) {
    const chunk = new Uint8Array(21);
    const data = new DataView(chunk.buffer);
    data.setUint32(0, 9);
    chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // "pHYs"
    data.setUint32(8, xPerMetre);
    data.setUint32(12, yPerMetre);
    chunk[16] = 1;                           // unit: metre
    data.setUint32(17, crc32(chunk.subarray(4, 17)));
    return chunk;
  }

  // The canvas's own PNG with the pixel aspect added after the header chunk
  // (signature 8 bytes, IHDR 25), so that programs that honour it show a
  // 200-line picture at its true shape.
  async function pngWithAspect(canvas, lineScale) {
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const png = new Uint8Array(await blob.arrayBuffer());
    const headerEnd = 8 + 25;
    const physical = physicalChunk(PIXELS_PER_METRE, Math.round(PIXELS_PER_METRE / lineScale));
    return new Blob([png.subarray(0, headerEnd), physical, png.subarray(headerEnd)], { type: 'image/png' });
  }

  function squarePixelCanvas(source) {
    const canvas = element('canvas');
    canvas.width = WIDTH;
    canvas.height = SHOWN_LINES;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, WIDTH, SHOWN_LINES);
    return canvas;
  }

  function baseName(name) {
    return name.replace(/\.[^./]*$/, '') || name;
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

  async function downloadPng(square) {
    const lineScale = Number(view.card.dataset.lineScale);
    const name = baseName(view.card.dataset.name);
    const canvas = square ? squarePixelCanvas(page.largeCanvas) : page.largeCanvas;
    const blob = await pngWithAspect(canvas, square ? 1 : lineScale);
    saveBlob(blob, square ? name + '-square.png' : name + '.png');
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
    const picture = trv.decode(stream);
    const card = pictureCard(name, stream.length, picture);
    card.classList.add('card-made');
    const save = element('button', 'button primary small', 'Save ' + name);
    save.type = 'button';
    save.addEventListener('click', () => saveBlob(new Blob([stream], { type: 'application/octet-stream' }), name));
    card.querySelector('figcaption').append(save);
    return card;
  }

  async function makePicture(file) {
    const name = baseName(file.name) + '.trv';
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
    page.downloadExact.addEventListener('click', () => downloadPng(false));
    page.downloadSquare.addEventListener('click', () => downloadPng(true));
    page.viewer.addEventListener('keydown', viewerKeys);
    page.viewer.addEventListener('close', returnFocus);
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
