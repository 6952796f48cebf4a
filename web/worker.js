// The viewer's worker: files are read, decoded, written as PNG, zipped and
// made from images here, away from the page's thread, through trv.js, whose
// code the page puts in front of this one's (and zip_writer.js's, which
// write_function_script.cmake puts in trv_worker.js with it). Each message { id, kind, ... } is answered with
// { id, result } or { id, reason }; a zip also sends { id, progress } as it
// goes, and an answer with `broken` says that this worker's module stopped.
'use strict';

const FRAME_MILLISECONDS = 50; // the zip's work between two progress messages

// The file's bytes; throws the reason when it is larger than any front end
// reads (without reading it) or cannot be read.
async function readBytes(file) {
  trv.checkSize(file.size);
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    throw new Error('cannot read the file: ' + (error.message || error.name));
  }
}

// What tells two files of one name apart: their bytes' SHA-256, where the
// browser offers it, else their CRC and length.
async function bytesDigest(bytes) {
  if (self.crypto && crypto.subtle) {
    const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(sum, (byte) => byte.toString(16).padStart(2, '0')).join('');
  }
  return zipWriter.crc32(bytes).toString(16) + '-' + bytes.length;
}

// The thumbnail's pixels as an ImageBitmap, which the page shows without
// copying or uploading them on its own thread.
async function withBitmap(picture) {
  const { width, height, data } = picture.thumbnail;
  picture.thumbnail = { width, height, bitmap: await createImageBitmap(new ImageData(data, width, height)) };
  return picture;
}

// A card's facts and thumbnail, or the reason the file cannot be shown.
async function openFile({ file, width }) {
  let bytes;
  try {
    bytes = await readBytes(file);
  } catch (error) {
    return { result: { reason: error.message, digest: null } };
  }
  const digest = await bytesDigest(bytes);
  try {
    const picture = await withBitmap(trv.thumbnail(bytes, width));
    return { result: Object.assign(picture, { digest }), transfer: [picture.thumbnail.bitmap] };
  } catch (error) {
    if (error instanceof WebAssembly.RuntimeError) throw error;
    return { result: { reason: error.message, digest } };
  }
}

async function decodeFile({ file }) {
  const picture = trv.decode(await readBytes(file));
  return { result: picture, transfer: [picture.pixels.buffer] };
}

async function pngFile({ file, exactPixels }) {
  const png = trv.png(await readBytes(file), { exactPixels });
  return { result: png, transfer: [png.buffer] };
}

// entries: [{ path, file }]. The zip as a Blob, and the pictures that could
// not go in, each with its reason.
async function zipFiles({ entries, exactPixels }, progress) {
  const zip = zipWriter.createZip();
  const failed = [];
  let told = performance.now();
  for (let index = 0; index < entries.length; index++) {
    const { path, file } = entries[index];
    try {
      zipWriter.addEntry(zip, path, trv.png(await readBytes(file), { exactPixels }));
    } catch (error) {
      if (error instanceof WebAssembly.RuntimeError || zipWriter.isFull(error)) throw error;
      failed.push({ path, reason: error.message });
    }
    if (performance.now() - told > FRAME_MILLISECONDS) {
      progress(index + 1);
      told = performance.now();
    }
  }
  return { result: { blob: zipWriter.finishZip(zip), failed } };
}

function checkImageSize(width, height) {
  if (width !== 640 || (height !== 200 && height !== 400)) {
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

// The worker's one WebGL context, made when first needed; null where the
// browser has none.
const straightPixels = { gl: undefined };

// The bitmap's RGBA with straight alpha, as the file holds it: read back
// through a WebGL texture, since a 2D canvas keeps premultiplied colours and
// would change those of partly transparent pixels. Without WebGL, from a 2D
// canvas.
function bitmapRgba(bitmap) {
  const { width, height } = bitmap;
  if (straightPixels.gl === undefined) straightPixels.gl = new OffscreenCanvas(1, 1).getContext('webgl2');
  const gl = straightPixels.gl;
  if (gl) {
    const texture = gl.createTexture();
    const framebuffer = gl.createFramebuffer();
    try {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE) {
        const rgba = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        return rgba;
      }
    } finally {
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.deleteFramebuffer(framebuffer);
      gl.deleteTexture(texture);
    }
  }
  const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  return new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
}

// The image's pixels, decoded only once its size is known to be right, so
// that a huge image is refused without being unpacked.
async function readImage(file) {
  const size = await pngSize(file);
  if (size) checkImageSize(size.width, size.height);
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch (error) {
    throw new Error('not an image this browser can read');
  }
  try {
    checkImageSize(bitmap.width, bitmap.height);
    return { rgba: bitmapRgba(bitmap), height: bitmap.height };
  } finally {
    bitmap.close();
  }
}

// A picture made from the image as trvtool encode makes it with `choices`
// ({ lines, dither, background }), with its card's facts; and, for a
// 640 x 400 image with each line twice, the 200-line picture it shows.
async function makePicture({ file, choices, width }) {
  const { rgba, height } = await readImage(file);
  const made = async (lines) => {
    const stream = trv.make(rgba, height, Object.assign({}, choices, { lines }));
    return { stream, picture: await withBitmap(trv.thumbnail(stream, width)) };
  };
  const result = await made(choices.lines);
  const transfer = [result.picture.thumbnail.bitmap];
  if (height === 400 && choices.lines === 0) {
    try {
      result.halved = await made(200);
      transfer.push(result.halved.picture.thumbnail.bitmap);
    } catch (error) {
      if (error instanceof WebAssembly.RuntimeError) throw error;
      result.halved = null;  // its line pairs differ
    }
  }
  return { result, transfer };
}

const jobs = {
  hello: async () => ({ result: { colours: trv.colours, version: trv.version } }),
  open: openFile,
  decode: decodeFile,
  png: pngFile,
  zip: zipFiles,
  make: makePicture,
};

self.onmessage = async ({ data }) => {
  const { id, kind } = data;
  try {
    const { result, transfer = [] } = await jobs[kind](data, (progress) => self.postMessage({ id, progress }));
    self.postMessage({ id, result }, transfer);
  } catch (error) {
    // A RuntimeError is the module stopping (out of memory, an abort): the
    // page then starts a new worker.
    const broken = error instanceof WebAssembly.RuntimeError;
    self.postMessage({ id, reason: (broken ? 'the decoder stopped: ' : '') + (error.message || String(error)), broken });
  }
};
