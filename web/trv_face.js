// The script face of the decoder, the encoder and the PNG writer, over the
// WebAssembly build of the library (the factory `createTrvModule` just above
// this code in trv.js). A plain <script> gets the global `trv`, Node's
// require() the same object, and trv.mjs re-exports it for `import`. The
// module is made on the first call, so that a page that only hands trv.js's
// code to its workers (the viewer) never compiles it on its own thread.
(function (root) {
  'use strict';

  const TRV_WIDTH = 640;
  const TRV_MAX_LINES = 400;
  const TRV_OK = 0;
  const TRV_TRUNCATED = 1;
  const TRV_NOT_A_PICTURE = 2;
  const TRV_OUT_OF_MEMORY = 3;
  const TRV_BAD_ARGUMENT = 4;

  // The module and its one work record, whose buffers every call reuses:
  // made on the first call (built with synchronous compilation, the module
  // is ready when createTrvModule returns), and made again by the next call
  // if that failed. The record's addresses stay put when memory grows; only
  // the HEAP views are replaced, so they are read again after every
  // allocation.
  let opened = null;
  function library() {
    if (opened === null) opened = openLibrary();
    return opened;
  }

  function openLibrary() {
    const wasm = {};
    createTrvModule(wasm);
    const work = wasm._trv_web_open();
    if (work === 0) throw new Error(wasm.UTF8ToString(wasm._trv_status_text(TRV_OUT_OF_MEMORY)));
    const picture = wasm._trv_web_picture(work);
    const lib = {
      wasm, work, picture,
      input: wasm._trv_web_input(work),
      pixelsAt: wasm._trv_web_pixels(picture),
      maxInputBytes: wasm._trv_max_input_bytes(),
      inputWindowBytes: wasm._trv_web_input_bytes(),
      kept: null,
    };
    lib.colours = colourTable(lib);
    lib.version = wasm.UTF8ToString(wasm._trv_version());
    return lib;
  }

  // Views of the work record's input window and picture, kept from call to
  // call and made again only when the module's memory has grown (which gives
  // it a new buffer and leaves every view of the old one empty).
  function views(lib) {
    const heap = lib.wasm.HEAPU8;
    if (lib.kept === null || lib.kept.memory !== heap.buffer) {
      lib.kept = {
        memory: heap.buffer,
        input: heap.subarray(lib.input, lib.input + lib.inputWindowBytes),
        pixels: heap.subarray(lib.pixelsAt, lib.pixelsAt + TRV_WIDTH * TRV_MAX_LINES),
      };
    }
    return lib.kept;
  }

  function statusText(lib, status) {
    return lib.wasm.UTF8ToString(lib.wasm._trv_status_text(status));
  }

  // The library's sentence for `size` bytes at `data` that decode to `status`.
  function reasonError(lib, status, data, size) {
    return new Error(lib.wasm.UTF8ToString(lib.wasm._trv_web_reason(lib.work, status, data, size)));
  }

  // Runs `use` with `size` bytes of the module's memory, freed afterwards.
  function withBlock(lib, size, use) {
    const address = lib.wasm._malloc(Math.max(size, 1));
    if (address === 0) throw new Error(statusText(lib, TRV_OUT_OF_MEMORY));
    try {
      return use(address);
    } finally {
      lib.wasm._free(address);
    }
  }

  // A copy of `length` bytes of the module's memory at `address`. (A new
  // array filled by set() is several times faster in Chromium than slice()
  // of the module's growable memory.)
  function copyOut(lib, address, length) {
    const bytes = new Uint8Array(length);
    bytes.set(lib.wasm.HEAPU8.subarray(address, address + length));
    return bytes;
  }

  function requireBytes(value, what) {
    if (!(value instanceof Uint8Array)) throw new TypeError(what + ' must be a Uint8Array');
  }

  // Throws the library's sentence for a file of `size` bytes that is larger
  // than any front end reads; such a file is refused before a byte is read.
  function checkSize(size) {
    checkSizeWith(library(), size);
  }

  function checkSizeWith(lib, size) {
    if (size > lib.maxInputBytes) throw reasonError(lib, TRV_NOT_A_PICTURE, 0, lib.maxInputBytes + 1);
  }

  // Decodes into the work record. The file's first part is decoded first;
  // only a stream that runs on past it has the whole file copied in.
  function decodeIntoRecord(lib, bytes) {
    requireBytes(bytes, 'bytes');
    checkSizeWith(lib, bytes.length);
    const { wasm, input, picture } = lib;
    const first = Math.min(bytes.length, lib.inputWindowBytes);
    views(lib).input.set(first === bytes.length ? bytes : bytes.subarray(0, first));
    const status = wasm._trv_decode(input, first, picture);
    if (status === TRV_OK) return;
    if (status !== TRV_TRUNCATED || first === bytes.length) throw reasonError(lib, status, input, first);
    withBlock(lib, bytes.length, (data) => {
      wasm.HEAPU8.set(bytes, data);
      const whole = wasm._trv_decode(data, bytes.length, picture);
      if (whole !== TRV_OK) throw reasonError(lib, whole, data, bytes.length);
    });
  }

  // The facts of the picture in the work record, as decode() and
  // thumbnail() give them.
  function pictureFacts({ wasm, picture }) {
    return {
      width: wasm._trv_web_width(picture),
      lines: wasm._trv_web_lines(picture),
      lineScale: wasm._trv_web_line_scale(picture),
      streamBytes: wasm._trv_web_stream_bytes(picture),
    };
  }

  // bytes: the whole file. Returns the picture; throws an Error whose message
  // is the library's sentence when the bytes are not a complete picture.
  // `pixels` is a new array, or, given `into` (a Uint8Array of 640 x 400
  // bytes or more that the caller keeps from picture to picture), the first
  // 640 x lines bytes of it: a new array's memory costs more to fill the
  // first time than the copy itself.
  function decode(bytes, { into = null } = {}) {
    if (into !== null) {
      requireBytes(into, 'decode: into');
      if (into.length < TRV_WIDTH * TRV_MAX_LINES) throw new TypeError('decode: into must hold 640 x 400 bytes');
    }
    const lib = library();
    decodeIntoRecord(lib, bytes);
    const facts = pictureFacts(lib);
    const decoded = views(lib).pixels.subarray(0, facts.width * facts.lines);
    const pixels = into === null ? new Uint8Array(decoded.length) : into.subarray(0, decoded.length);
    pixels.set(decoded);
    return Object.assign(facts, { pixels });
  }

  // bytes: the whole file. Returns the picture's facts as decode() does, and,
  // instead of its pixels, the picture as shown (640 x 400) averaged down to
  // `width` pixels across (at most 640) as `thumbnail`, an ImageData-shaped
  // { width, height, data } with RGBA bytes.
  function thumbnail(bytes, width) {
    const lib = library();
    const { wasm, work } = lib;
    decodeIntoRecord(lib, bytes);
    const across = Math.min(Math.max(Math.round(width) || 1, 1), 640);
    const down = wasm._trv_web_thumbnail(work, across);
    const data = new Uint8ClampedArray(across * down * 4);
    const at = wasm._trv_web_thumbnail_pixels(work);
    data.set(wasm.HEAPU8.subarray(at, at + data.length));
    return Object.assign(pictureFacts(lib), { thumbnail: { width: across, height: down, data } });
  }

  // bytes: the whole file. Returns its picture as a PNG file, 4 bits a pixel
  // with the 8 colours as palette, the same bytes as `trvtool convert`: a
  // 200-line picture as 640 x 400, each line twice, or with exactPixels its
  // 640 x 200, pHYs saying that the pixels are twice as tall as wide.
  function png(bytes, { exactPixels = false } = {}) {
    const lib = library();
    decodeIntoRecord(lib, bytes);
    return copyOut(lib, lib.wasm._trv_web_file(lib.work), lib.wasm._trv_web_png(lib.work, exactPixels ? 1 : 0));
  }

  // pixels: 640 x lines colour numbers 0..7, top-down; lines exactly 200 or
  // 400. Returns the stream.
  function encode(pixels, lines) {
    const lib = library();
    const { wasm } = lib;
    requireBytes(pixels, 'encode: pixels');
    if ((lines !== 200 && lines !== 400) || pixels.length !== TRV_WIDTH * lines) throw new Error(statusText(lib, TRV_BAD_ARGUMENT));
    const source = lib.pixelsAt;
    wasm.HEAPU8.set(pixels, source);
    return withBlock(lib, 4, (written) => {
      const check = (status) => {
        if (status !== TRV_OK) throw new Error(statusText(lib, status));
      };
      check(wasm._trv_encode(source, lines, 0, 0, written));
      const size = wasm.HEAPU32[written >> 2];
      return withBlock(lib, size, (out) => {
        check(wasm._trv_encode(source, lines, out, size, written));
        return copyOut(lib, out, size);
      });
    });
  }

  // rgba: an image of 640 x `height` pixels (200 or 400), 4 bytes a pixel
  // with straight alpha, as ImageData holds them. Returns the picture's
  // stream as `trvtool encode` makes it with the same choices: `lines` 200
  // or 400 (--lines; 0 for the image's height), `dither` (--dither) and
  // `background` [r, g, b] (--background), without which transparent pixels
  // are refused. Throws an Error with trvtool's sentence for an image that
  // cannot become a picture so.
  function make(rgba, height, { lines = 0, dither = false, background = null } = {}) {
    const lib = library();
    const { wasm, work } = lib;
    if (!(rgba instanceof Uint8Array || rgba instanceof Uint8ClampedArray)) throw new TypeError('make: rgba must be bytes');
    if ((height !== 200 && height !== 400) || rgba.length !== TRV_WIDTH * height * 4 ||
        (lines !== 0 && lines !== 200 && lines !== 400)) {
      throw new Error(statusText(lib, TRV_BAD_ARGUMENT));
    }
    const backgroundWord = background ? (background[0] << 16) | (background[1] << 8) | background[2] : -1;
    return withBlock(lib, rgba.length, (image) => {
      wasm.HEAPU8.set(rgba, image);
      const size = wasm._trv_web_make(work, image, height, lines, dither ? 1 : 0, backgroundWord);
      if (size === 0) throw new Error(wasm.UTF8ToString(wasm._trv_web_refusal(work)));
      return copyOut(lib, wasm._trv_web_stream(work), size);
    });
  }

  function colourTable({ wasm, input: rgb }) {
    const table = [];
    for (let colour = 0; colour < 8; colour++) {
      wasm._trv_colour_rgb(colour, rgb);
      table.push(Object.freeze(Array.from(wasm.HEAPU8.subarray(rgb, rgb + 3))));
    }
    return Object.freeze(table);
  }

  const face = Object.freeze({
    decode,
    thumbnail,
    png,
    encode,
    make,
    checkSize,
    get maxInputBytes() {
      return library().maxInputBytes;
    },
    get colours() {
      return library().colours;
    },
    get version() {
      return library().version;
    },
    // The module's memory now, in bytes: it grows only for a file whose
    // stream runs past the part decoded first, and never shrinks.
    get memoryBytes() {
      return library().wasm.HEAPU8.length;
    },
  });
  root.trv = face;
  // The factory stays global too, as it is in a plain <script>, for scripts
  // that make module instances of their own (the benchmarks).
  root.createTrvModule = createTrvModule;
  if (typeof module === 'object' && module && module.exports) module.exports = face;
})(typeof globalThis !== 'undefined' ? globalThis : this);
