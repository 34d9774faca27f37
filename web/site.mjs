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

// The icon's safe zone for a mask (a circle, a squircle, a rounded square): the circle of this
// radius about the centre, in units of the icon's side, as the manifest's "maskable" purpose
// promises. A maskable icon's picture lies in it, on a backdrop that fills the whole square.
const kMaskSafeRadius = 0.4;
// The plain icon ("any"): the picture on a rounded square of this corner radius, transparent
// outside, as a home screen shows an app's icon.
const kCornerRadius = 0.18;

// Convex polygons in unit coordinates (0..1, y down), painted in order, 4x4 samples a pixel;
// for a maskable icon scaled about the centre into the safe zone.
function drawIcon(size, {maskable = false} = {}) {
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
  // The picture's farthest point from the centre (the tray's lower corners) is 0.495 away:
  // scaled to lie a little inside the safe zone.
  const scale = maskable ? 0.97 * kMaskSafeRadius / 0.495 : 1;
  const rounded = (x, y) => {
    const r = kCornerRadius;
    const dx = Math.max(r - x, x - (1 - r), 0), dy = Math.max(r - y, y - (1 - r), 0);
    return dx * dx + dy * dy <= r * r;
  };
  const rgba = Buffer.alloc(size * size * 4);
  const n = 4;
  for (let py = 0; py < size; ++py) {
    for (let px = 0; px < size; ++px) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < n; ++sy) {
        for (let sx = 0; sx < n; ++sx) {
          const u = (px + (sx + 0.5) / n) / size, v = (py + (sy + 0.5) / n) / size;
          if (!maskable && !rounded(u, v)) continue;
          const x = 0.5 + (u - 0.5) / scale, y = 0.5 + (v - 0.5) / scale;
          let color = backdrop;
          for (const shape of shapes) if (inside(shape.points, x, y)) color = shape.color;
          for (let c = 0; c < 3; ++c) sum[c] += color[c];
          ++sum[3];
        }
      }
      const at = (py * size + px) * 4;
      for (let c = 0; c < 3; ++c) rgba[at + c] = sum[3] > 0 ? Math.round(sum[c] / sum[3]) : 0;
      rgba[at + 3] = Math.round(255 * sum[3] / (n * n));
    }
  }
  return png(size, rgba);
}

// The name as the game's own screens write it.
const kName = 'BoxPack';
const icons = [];
for (const size of [192, 512]) {
  write(`icon-${size}.png`, drawIcon(size));
  write(`icon-maskable-${size}.png`, drawIcon(size, {maskable: true}));
  icons.push({src: `icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png', purpose: 'any'},
      {src: `icon-maskable-${size}.png`, sizes: `${size}x${size}`, type: 'image/png',
        purpose: 'maskable'});
}

write('manifest.webmanifest', JSON.stringify({
  name: kName,
  short_name: kName,
  description: 'Pack the boxes into the container, layer by layer.',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  orientation: 'portrait',
  background_color: '#1d2a3a',
  theme_color: '#1d2a3a',
  icons,
}, null, 2) + '\n');

// --- the page and its service worker ---

// The scenes fetched as play reaches them (web/stage-assets.mjs put them in assets/), by the
// path the page's file system gives them.
const scenes = [];
(function list(dir) {
  for (const entry of fs.readdirSync(path.join(out, dir), {withFileTypes: true})) {
    const name = `${dir}/${entry.name}`;
    if (entry.isDirectory()) list(name);
    else scenes.push(name);
  }
})('assets');
scenes.sort();

// The build's name: a hash of every file of it (the page as written, before the name is put in).
const template = fs.readFileSync(path.join(web, 'index.html'), 'utf8');
const files = ['index.html', 'boxpack.js', 'boxpack.wasm', 'boxpack.data', 'manifest.webmanifest',
  ...icons.map((icon) => icon.src)];
const hash = crypto.createHash('sha256');
for (const name of [...files, ...scenes])
  hash.update(name).update(name === 'index.html' ? template : read(name));
const build = hash.digest('hex').slice(0, 16);
// What the splash counts: the module's and the preloaded assets' bytes, as the page reads them.
const sizes = {wasm: read('boxpack.wasm').length, data: read('boxpack.data').length};
// Written without its comments and indentation: the page is part of the first download. (Its
// script keeps no comment at the end of a line of code, and no string across lines.)
const minify = (html) => html
  .replace(/<!--[\s\S]*?-->\n?/g, '')
  .replace(/\/\*[\s\S]*?\*\//g, '')
  .split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('//'))
  .join('\n');
const page = minify(template.replace('@BUILD@', build).replace('@SIZES@', JSON.stringify(sizes)));
if (!page.includes(build)) throw new Error('index.html names no @BUILD@');
write('index.html', page);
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
  var scenes = document.getElementById('boxpack-scenes').textContent;
  Promise.all([unpack(wasm), unpack(data), unpack(scenes)]).then(function (parts) {
    Module.wasmBinary = parts[0];
    Module.getPreloadedPackage = function () { return parts[1]; };
    // Every scene the page would fetch as play reaches it: [[path, bytes], ...] as one text.
    var text = new TextDecoder().decode(parts[2]), files = JSON.parse(text);
    Module.boxpackScenes = {};
    files.forEach(function (file) { Module.boxpackScenes[file[0]] = new TextEncoder().encode(file[1]); });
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
    `<script type="text/plain" id="boxpack-scenes">${zlib.gzipSync(Buffer.from(JSON.stringify(
      scenes.map((name) => [name, read(name).toString('utf8')]))), {level: 9}).toString('base64')}` +
    `</script>\n` +
    `<script type="text/plain" id="boxpack-js">${js}</script>\n` + loader);
if (single === page) throw new Error('index.html has no boxpack.js script to inline');
write('boxpack-single.html', single);
