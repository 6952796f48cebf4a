// A small zip reader for the tests: the central directory's entries, each
// checked against its local header and its CRC; stored entries only, which
// is all the page writes.
'use strict';
const zlib = require('node:zlib');

const DIRECTORY_END = 0x06054b50;
const CENTRAL_HEADER = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;

// [{ name, data }] in the directory's order.
function readZip(zip) {
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0 || zip.readUInt32LE(end) !== DIRECTORY_END) throw new Error('no end of central directory');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const entries = [];
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== CENTRAL_HEADER) throw new Error('entry ' + i + ': no central header');
    const method = zip.readUInt16LE(at + 10), crc = zip.readUInt32LE(at + 16), size = zip.readUInt32LE(at + 24);
    const nameLength = zip.readUInt16LE(at + 28), extra = zip.readUInt16LE(at + 30), comment = zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
    if (method !== 0 || zip.readUInt32LE(local) !== LOCAL_HEADER) throw new Error(name + ': not a stored entry');
    if (zip.toString('utf8', local + 30, local + 30 + zip.readUInt16LE(local + 26)) !== name) throw new Error(name + ': names differ');
    const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const data = zip.subarray(start, start + size);
    if (zlib.crc32(data) !== crc) throw new Error(name + ': CRC differs');
    entries.push({ name, data });
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

module.exports = { readZip };
