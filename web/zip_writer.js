// A zip file of stored entries, made in the page. PNG files are compressed
// already, so the zip stores them as they are: what remains is a CRC and
// two headers per entry and a directory at the end, which is why the page
// writes it itself rather than bundling a zip library. Names are UTF-8, with
// '/' between folders.
(function (root) {
  'use strict';

  const LOCAL_HEADER = 0x04034b50;
  const CENTRAL_HEADER = 0x02014b50;
  const DIRECTORY_END = 0x06054b50;
  const VERSION = 20;            // 2.0: folders in names
  const UTF8_NAMES = 0x0800;
  const STORED = 0;
  const MOST_ENTRIES = 0xffff;   // beyond this and 4 GiB a zip needs the Zip64 records, which this writer leaves out
  const MOST_BYTES = 0xffffffff;
  const FULL = 'too many pictures for one zip (at most 65,535 and 4 GB)';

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

  // MS-DOS time and date, the zip's own, in local time.
  function dosTime(date) {
    return {
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      date: ((Math.max(date.getFullYear(), 1980) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
  }

  // The fields both headers share, from "version needed" to the name's length.
  function commonFields(view, at, entry) {
    view.setUint16(at, VERSION, true);
    view.setUint16(at + 2, UTF8_NAMES, true);
    view.setUint16(at + 4, STORED, true);
    view.setUint16(at + 6, entry.stamp.time, true);
    view.setUint16(at + 8, entry.stamp.date, true);
    view.setUint32(at + 10, entry.crc, true);
    view.setUint32(at + 14, entry.data.length, true);
    view.setUint32(at + 18, entry.data.length, true);
    view.setUint16(at + 22, entry.name.length, true);
  }

  function localHeader(entry) {
    const header = new Uint8Array(30 + entry.name.length);
    const view = new DataView(header.buffer);
    view.setUint32(0, LOCAL_HEADER, true);
    commonFields(view, 4, entry);
    header.set(entry.name, 30);
    return header;
  }

  function centralHeader(entry) {
    const header = new Uint8Array(46 + entry.name.length);
    const view = new DataView(header.buffer);
    view.setUint32(0, CENTRAL_HEADER, true);
    view.setUint16(4, VERSION, true);  // made by: MS-DOS, 2.0
    commonFields(view, 6, entry);
    view.setUint32(42, entry.offset, true);
    header.set(entry.name, 46);
    return header;
  }

  function directoryEnd(count, size, offset) {
    const end = new Uint8Array(22);
    const view = new DataView(end.buffer);
    view.setUint32(0, DIRECTORY_END, true);
    view.setUint16(8, count, true);
    view.setUint16(10, count, true);
    view.setUint32(12, size, true);
    view.setUint32(16, offset, true);
    return end;
  }

  function createZip() {
    return { parts: [], entries: [], bytes: 0, stamp: dosTime(new Date()) };
  }

  // Adds `data` (a Uint8Array) as `name`; throws when the zip would need Zip64.
  function addEntry(zip, name, data) {
    const entry = { name: new TextEncoder().encode(name), data, crc: crc32(data), offset: zip.bytes, stamp: zip.stamp };
    const header = localHeader(entry);
    if (zip.entries.length === MOST_ENTRIES || zip.bytes + header.length + data.length > MOST_BYTES) {
      throw new Error(FULL);
    }
    zip.parts.push(header, data);
    zip.bytes += header.length + data.length;
    zip.entries.push(entry);
  }

  // The whole zip as a Blob.
  function finishZip(zip) {
    const directory = zip.entries.map(centralHeader);
    const size = directory.reduce((sum, header) => sum + header.length, 0);
    if (zip.bytes + size > MOST_BYTES) throw new Error(FULL);
    return new Blob(zip.parts.concat(directory, [directoryEnd(zip.entries.length, size, zip.bytes)]),
      { type: 'application/zip' });
  }

  // Whether `error` says that the zip can take no more.
  function isFull(error) {
    return error.message === FULL;
  }

  root.zipWriter = Object.freeze({ createZip, addEntry, finishZip, isFull, crc32 });
})(globalThis);
