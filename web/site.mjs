// Finishes the web build in the build directory given: copies the page, draws the icons,
// writes the web app manifest, the service worker with the build's hash and list of files,
// and the single-file build (everything inlined into one HTML file).
//   node web/site.mjs SOURCE_DIR BUILD_DIR
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [source, out] = process.argv.slice(2);
if (!source || !out) {
  console.error('usage: node web/site.mjs SOURCE_DIR BUILD_DIR');
  process.exit(2);
}
const web = path.join(source, 'web');
const read = (name) => fs.readFileSync(path.join(out, name));
const write = (name, data) => fs.writeFileSync(path.join(out, name), data);

// --- icons: a closed carton in a tray on the game's backdrop, drawn here ---

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}
function png(size, rgba) {
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y) {
    rows[y * (size * 4 + 1)] = 0;
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

// Convex polygons in unit coordinates (0..1, y down), painted in order, 4x4 samples a pixel.
function drawIcon(size) {
  const backdrop = [0x35, 0x51, 0x70];
  const shapes = [
    // the tray the carton stands in
    {color: [0xe8, 0xee, 0xf5], points: [[0.14, 0.62], [0.86, 0.62], [0.86, 0.80], [0.14, 0.80]]},
    {color: [0x9a, 0xa3, 0xb0], points: [[0.14, 0.80], [0.86, 0.80], [0.86, 0.84], [0.14, 0.84]]},
    // the carton: front, top and side faces
    {color: [0xc6, 0x8a, 0x4e], points: [[0.26, 0.34], [0.62, 0.34], [0.62, 0.72], [0.26, 0.72]]},
    {color: [0xdc, 0xa4, 0x68], points: [[0.26, 0.34], [0.38, 0.22], [0.74, 0.22], [0.62, 0.34]]},
    {color: [0x8b, 0x5e, 0x34], points: [[0.62, 0.34], [0.74, 0.22], [0.74, 0.60], [0.62, 0.72]]},
    // the tape over its middle
    {color: [0xf3, 0xe6, 0xc8], points: [[0.42, 0.34], [0.46, 0.34], [0.46, 0.72], [0.42, 0.72]]},
    {color: [0xf3, 0xe6, 0xc8], points: [[0.42, 0.34], [0.54, 0.22], [0.58, 0.22], [0.46, 0.34]]},
    // the green arrow of a box to be placed
    {color: [0x5c, 0xf0, 0x5c], points: [[0.44, 0.06], [0.56, 0.15], [0.32, 0.15]]},
  ];
  const inside = (points, x, y) => {
    let sign = 0;
    for (let i = 0; i < points.length; ++i) {
      const [ax, ay] = points[i];
      const [bx, by] = points[(i + 1) % points.length];
      const cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
      if (cross === 0) continue;
      if (sign === 0) sign = Math.sign(cross);
      else if (Math.sign(cross) !== sign) return false;
    }
    return true;
  };
  const rgba = Buffer.alloc(size * size * 4);
  const n = 4;
  for (let py = 0; py < size; ++py) {
    for (let px = 0; px < size; ++px) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < n; ++sy) {
        for (let sx = 0; sx < n; ++sx) {
          const x = (px + (sx + 0.5) / n) / size, y = (py + (sy + 0.5) / n) / size;
          let color = backdrop;
          for (const shape of shapes) if (inside(shape.points, x, y)) color = shape.color;
          for (let c = 0; c < 3; ++c) sum[c] += color[c];
        }
      }
      const at = (py * size + px) * 4;
      for (let c = 0; c < 3; ++c) rgba[at + c] = Math.round(sum[c] / (n * n));
      rgba[at + 3] = 255;
    }
  }
  return png(size, rgba);
}

for (const size of [192, 512]) write(`icon-${size}.png`, drawIcon(size));

write('manifest.webmanifest', JSON.stringify({
  name: 'boxpack',
  short_name: 'boxpack',
  description: 'Pack the boxes into the container, layer by layer.',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  orientation: 'portrait',
  background_color: '#1d2a3a',
  theme_color: '#1d2a3a',
  icons: [
    {src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any maskable'},
    {src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any maskable'},
  ],
}, null, 2) + '\n');

// --- the page and its service worker ---

const page = fs.readFileSync(path.join(web, 'index.html'), 'utf8');
write('index.html', page);
const files = ['index.html', 'boxpack.js', 'boxpack.wasm', 'boxpack.data', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png'];
const hash = crypto.createHash('sha256');
for (const name of files) hash.update(name).update(read(name));
const build = hash.digest('hex').slice(0, 16);
const worker = fs.readFileSync(path.join(web, 'sw.js'), 'utf8')
  .replace('@BUILD@', build)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
write('sw.js', worker);

// --- the single file: the page with the script, the module and the assets inlined, the
// latter two gzipped and unpacked by the browser (DecompressionStream) before the start ---

const packed = (name) => zlib.gzipSync(read(name), {level: 9}).toString('base64');
const loader = `<script>
(function () {
  'use strict';
  function unpack(text) {
    var bytes = Uint8Array.from(atob(text), function (c) { return c.charCodeAt(0); });
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }
  var wasm = document.getElementById('boxpack-wasm').textContent;
  var data = document.getElementById('boxpack-data').textContent;
  Promise.all([unpack(wasm), unpack(data)]).then(function (parts) {
    Module.wasmBinary = parts[0];
    Module.getPreloadedPackage = function () { return parts[1]; };
    var script = document.createElement('script');
    script.textContent = document.getElementById('boxpack-js').textContent;
    document.body.appendChild(script);
  }).catch(function (e) { Module.onFailure(String(e)); });
}());
</script>`;
const js = read('boxpack.js').toString('utf8');
if (js.includes('</script')) throw new Error('boxpack.js holds "</script": cannot be inlined');
const single = page
  .replace(/<link rel="preload"[^>]*>\n/g, '')
  .replace(/<link rel="manifest"[^>]*>\n/, '')
  .replace(/<link rel="(icon|apple-touch-icon)"[^>]*>\n/g, '')
  .replace('<script src="boxpack.js" async></script>',
    `<script type="text/plain" id="boxpack-wasm">${packed('boxpack.wasm')}</script>\n` +
    `<script type="text/plain" id="boxpack-data">${packed('boxpack.data')}</script>\n` +
    `<script type="text/plain" id="boxpack-js">${js}</script>\n` + loader);
if (single === page) throw new Error('index.html has no boxpack.js script to inline');
write('boxpack-single.html', single);
