// The script face of the decoder and the encoder, over the WebAssembly build
// of the library (the factory `createTrvModule` just above this code in
// trv.js). A plain <script> gets the global `trv`, Node's require() the same
// object, and trv.mjs re-exports it for `import`.
(function (root) {
  'use strict';

  const TRV_WIDTH = 640;
  const TRV_OK = 0;
  const TRV_OUT_OF_MEMORY = 3;
  const TRV_BAD_ARGUMENT = 4;

  // Built with synchronous compilation: the module is ready when this returns.
  const wasm = {};
  createTrvModule(wasm);

  function statusText(status) {
    return wasm.UTF8ToString(wasm._trv_status_text(status));
  }

  function check(status) {
    if (status !== TRV_OK) throw new Error(statusText(status));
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

  // The same with `bytes` copied into the block. HEAPU8 is read after every
  // allocation: a growing memory replaces it.
  function withCopy(bytes, use) {
    return withBlock(bytes.length, (address) => {
      wasm.HEAPU8.set(bytes, address);
      return use(address);
    });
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

  // bytes: the whole file. Returns the picture; throws an Error whose message
  // is the library's reason when the bytes are not a complete picture.
  function decode(bytes) {
    requireBytes(bytes, 'decode: bytes');
    return withCopy(bytes, (data) =>
      withBlock(wasm._trv_web_picture_size(), (picture) => {
        check(wasm._trv_decode(data, bytes.length, picture));
        const lines = wasm._trv_web_lines(picture);
        const width = wasm._trv_web_width(picture);
        const pixels = wasm._trv_web_pixels(picture);
        return {
          width,
          lines,
          lineScale: wasm._trv_web_line_scale(picture),
          streamBytes: wasm._trv_web_stream_bytes(picture),
          pixels: copyOut(pixels, width * lines),
        };
      }));
  }

  // pixels: 640 x lines colour numbers 0..7, top-down. Returns the stream.
  function encode(pixels, lines) {
    requireBytes(pixels, 'encode: pixels');
    if (pixels.length !== TRV_WIDTH * lines) throw new Error(statusText(TRV_BAD_ARGUMENT));
    return withCopy(pixels, (source) =>
      withBlock(4, (written) => {
        check(wasm._trv_encode(source, lines, 0, 0, written));
        const size = wasm.HEAPU32[written >> 2];
        return withBlock(size, (out) => {
          check(wasm._trv_encode(source, lines, out, size, written));
          return copyOut(out, size);
        });
      }));
  }

  function colourTable() {
    return withBlock(3, (rgb) => {
      const table = [];
      for (let colour = 0; colour < 8; colour++) {
        wasm._trv_colour_rgb(colour, rgb);
        table.push(Object.freeze(Array.from(wasm.HEAPU8.subarray(rgb, rgb + 3))));
      }
      return Object.freeze(table);
    });
  }

  const face = Object.freeze({
    decode,
    encode,
    colours: colourTable(),
    version: wasm.UTF8ToString(wasm._trv_version()),
  });
  root.trv = face;
  if (typeof module === 'object' && module && module.exports) module.exports = face;
})(typeof globalThis !== 'undefined' ? globalThis : this);
