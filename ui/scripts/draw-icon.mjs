// Draws the application icon (a gold rounded tile with a white ring and a dark core) as
// public/icon.png. Run by hand after changing the drawing; the PNG is committed.
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const size = 128;
const gold = [245, 179, 1], ink = [24, 24, 27], white = [255, 255, 255];
const px = Buffer.alloc(size * (size * 4 + 1));

function coverage(x, y) {
  // rounded square with radius 28, sampled 4x4 for soft edges
  let hit = 0;
  for (let sy = 0; sy < 4; sy++) for (let sx = 0; sx < 4; sx++) {
    const fx = x + (sx + 0.5) / 4, fy = y + (sy + 0.5) / 4, r = 28;
    const cx = Math.min(Math.max(fx, r), size - r), cy = Math.min(Math.max(fy, r), size - r);
    if ((fx - cx) ** 2 + (fy - cy) ** 2 <= r * r) hit++;
  }
  return hit / 16;
}

for (let y = 0; y < size; y++) {
  px[y * (size * 4 + 1)] = 0;
  for (let x = 0; x < size; x++) {
    const d = Math.hypot(x + 0.5 - 64, y + 0.5 - 64);
    let c = gold;
    if (d <= 40 && d >= 26) c = white;
    else if (d < 14) c = ink;
    const o = y * (size * 4 + 1) + 1 + x * 4;
    px[o] = c[0]; px[o + 1] = c[1]; px[o + 2] = c[2];
    px[o + 3] = Math.round(coverage(x, y) * 255);
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(body));
  return Buffer.concat([len, body, sum]);
};
const ihdr = Buffer.alloc(13);
ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
const png = Buffer.concat([
  Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
  chunk("IHDR", ihdr), chunk("IDAT", deflateSync(px, { level: 9 })), chunk("IEND", Buffer.alloc(0)),
]);
writeFileSync(new URL("../public/icon.png", import.meta.url), png);
