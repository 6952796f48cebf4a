// The script face of the decoder, the encoder and the PNG writer, over the
// WebAssembly build of the library (the factory `createTrvModule` just above
// this code in trv.js). A plain <script> gets the global `trv`, Node's
// require() the same object, and trv.mjs re-exports it for `import`.
(function (root) {
  'use strict';

  const TRV_WIDTH = 640;
  const TRV_MAX_LINES = 400;
  const TRV_OK = 0;
  const TRV_TRUNCATED = 1;
  const TRV_NOT_A_PICTURE = 2;
  const TRV_OUT_OF_MEMORY = 3;
  const TRV_BAD_ARGUMENT = 4;

  // Built with synchronous compilation: the module is ready when this returns.
  const wasm = {};
  createTrvModule(wasm);
  const MAX_INPUT_BYTES = wasm._trv_max_input_bytes();
  const INPUT_WINDOW_BYTES = wasm._trv_web_input_bytes();

  // The one work record, whose buffers every call reuses. Its addresses stay
  // put when memory grows; only the HEAP views are replaced, so they are read
  // again after every allocation.
  const work = wasm._trv_web_open();
  if (work === 0) throw new Error(statusText(TRV_OUT_OF_MEMORY));
  const picture = wasm._trv_web_picture(work);
  const input = wasm._trv_web_input(work);
  const pixelsAt = wasm._trv_web_pixels(picture);

  // Views of the work record's input window and picture, kept from call to
  // call and made again only when the module's memory has grown (which gives
  // it a new buffer and leaves every view of the old one empty).
  let kept = null;
  function views() {
    if (kept === null || kept.memory !== wasm.HEAPU8.buffer) {
      const heap = wasm.HEAPU8;
      kept = {
        memory: heap.buffer,
        input: heap.subarray(input, input + INPUT_WINDOW_BYTES),
        pixels: heap.subarray(pixelsAt, pixelsAt + TRV_WIDTH * TRV_MAX_LINES),
      };
    }
    return kept;
  }

  function statusText(status) {
    return wasm.UTF8ToString(wasm._trv_status_text(status));
  }

  // The library's sentence for `size` bytes at `data` that decode to `status`.
  function reasonError(status, data, size) {
    return new Error(wasm.UTF8ToString(wasm._trv_web_reason(work, status, data, size)));
  }

  // Runs `use` with `size` bytes of the module's memory, freed afterwards.
  function withBlock(size, use) {
    const address = wasm._malloc(Math.max(size, 1));
    if (address === 0) throw new Error(statusText(TRV_OUT_OF_MEMORY));
    try {
      return use(address);
    } finally {
      wasm._free(address);
    }
  }

  // A copy of `length` bytes of the module's memory at `address`. (A new
  // array filled by set() is several times faster in Chromium than slice()
  // of the module's growable memory.)
  function copyOut(address, length) {
    const bytes = new Uint8Array(length);
    bytes.set(wasm.HEAPU8.subarray(address, address + length));
    return bytes;
  }

  function requireBytes(value, what) {
    if (!(value instanceof Uint8Array)) throw new TypeError(what + ' must be a Uint8Array');
  }

  // Throws the library's sentence for a file of `size` bytes that is larger
  // than any front end reads; such a file is refused before a byte is read.
  function checkSize(size) {
    if (size > MAX_INPUT_BYTES) throw reasonError(TRV_NOT_A_PICTURE, 0, MAX_INPUT_BYTES + 1);
  }

  // Decodes into the work record. The file's first part is decoded first;
  // only a stream that runs on past it has the whole file copied in.
  function decodeIntoRecord(bytes) {
    requireBytes(bytes, 'bytes');
    checkSize(bytes.length);
    const first = Math.min(bytes.length, INPUT_WINDOW_BYTES);
    views().input.set(first === bytes.length ? bytes : bytes.subarray(0, first));
    const status = wasm._trv_decode(input, first, picture);
    if (status === TRV_OK) return;
    if (status !== TRV_TRUNCATED || first === bytes.length) throw reasonError(status, input, first);
    withBlock(bytes.length, (data) => {
      wasm.HEAPU8.set(bytes, data);
      const whole = wasm._trv_decode(data, bytes.length, picture);
      if (whole !== TRV_OK) throw reasonError(whole, data, bytes.length);
    });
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
    decodeIntoRecord(bytes);
    const lines = wasm._trv_web_lines(picture);
    const width = wasm._trv_web_width(picture);
    const decoded = views().pixels.subarray(0, width * lines);
    const pixels = into === null ? new Uint8Array(decoded.length) : into.subarray(0, decoded.length);
    pixels.set(decoded);
    return {
      width,
      lines,
      lineScale: wasm._trv_web_line_scale(picture),
      streamBytes: wasm._trv_web_stream_bytes(picture),
      pixels,
    };
  }

  // bytes: the whole file. Returns the picture's facts as decode() does, and,
  // instead of its pixels, the picture as shown (640 x 400) averaged down to
  // `width` pixels across (at most 640) as `thumbnail`, an ImageData-shaped
  // { width, height, data } with RGBA bytes.
  function thumbnail(bytes, width) {
    decodeIntoRecord(bytes);
    const across = Math.min(Math.max(Math.round(width) || 1, 1), 640);
    const down = wasm._trv_web_thumbnail(work, across);
    const data = new Uint8ClampedArray(across * down * 4);
    const at = wasm._trv_web_thumbnail_pixels(work);
    data.set(wasm.HEAPU8.subarray(at, at + data.length));
    return {
      width: wasm._trv_web_width(picture),
      lines: wasm._trv_web_lines(picture),
      lineScale: wasm._trv_web_line_scale(picture),
      streamBytes: wasm._trv_web_stream_bytes(picture),
      thumbnail: { width: across, height: down, data },
    };
  }

  // bytes: the whole file. Returns its picture as a PNG file, 4 bits a pixel
  // with the 8 colours as palette, the same bytes as `trvtool convert`: a
  // 200-line picture as 640 x 400, each line twice, or with exactPixels its
  // 640 x 200, pHYs saying that the pixels are twice as tall as wide.
  function png(bytes, { exactPixels = false } = {}) {
    decodeIntoRecord(bytes);
    return copyOut(wasm._trv_web_file(work), wasm._trv_web_png(work, exactPixels ? 1 : 0));
  }

  // pixels: 640 x lines colour numbers 0..7, top-down; lines exactly 200 or
  // 400. Returns the stream.
  function encode(pixels, lines) {
    requireBytes(pixels, 'encode: pixels');
    if ((lines !== 200 && lines !== 400) || pixels.length !== TRV_WIDTH * lines) throw new Error(statusText(TRV_BAD_ARGUMENT));
    const source = wasm._trv_web_pixels(picture);
    wasm.HEAPU8.set(pixels, source);
    return withBlock(4, (written) => {
      const check = (status) => {
        if (status !== TRV_OK) throw new Error(statusText(status));
      };
      check(wasm._trv_encode(source, lines, 0, 0, written));
      const size = wasm.HEAPU32[written >> 2];
      return withBlock(size, (out) => {
        check(wasm._trv_encode(source, lines, out, size, written));
        return copyOut(out, size);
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
    if (!(rgba instanceof Uint8Array || rgba instanceof Uint8ClampedArray)) throw new TypeError('make: rgba must be bytes');
    if ((height !== 200 && height !== 400) || rgba.length !== TRV_WIDTH * height * 4 ||
        (lines !== 0 && lines !== 200 && lines !== 400)) {
      throw new Error(statusText(TRV_BAD_ARGUMENT));
    }
    const backgroundWord = background ? (background[0] << 16) | (background[1] << 8) | background[2] : -1;
    return withBlock(rgba.length, (image) => {
      wasm.HEAPU8.set(rgba, image);
      const size = wasm._trv_web_make(work, image, height, lines, dither ? 1 : 0, backgroundWord);
      if (size === 0) throw new Error(wasm.UTF8ToString(wasm._trv_web_refusal(work)));
      return copyOut(wasm._trv_web_stream(work), size);
    });
  }

  function colourTable() {
    const rgb = wasm._trv_web_input(work);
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
    maxInputBytes: MAX_INPUT_BYTES,
    colours: colourTable(),
    version: wasm.UTF8ToString(wasm._trv_version()),
    // The module's memory now, in bytes: it grows only for a file whose
    // stream runs past the part decoded first, and never shrinks.
    get memoryBytes() {
      return wasm.HEAPU8.length;
    },
  });
  root.trv = face;
  if (typeof module === 'object' && module && module.exports) module.exports = face;
})(typeof globalThis !== 'undefined' ? globalThis : this);
