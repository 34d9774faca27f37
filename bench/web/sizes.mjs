// What the page's module is made of: its code by function and by part (the engine and the
// game, Bullet, libc++, nlohmann's JSON, the C library, ...), from the names of a build that
// keeps them, and its data:
//   node bench/web/sizes.mjs [--top N] [--grep TEXT] [--wasm FILE]
// Builds the target boxpack_page_names of build/web (the page's link with --profiling-funcs)
// unless --wasm names a module with a name section. Sizes are the functions' bodies in bytes,
// and each part's bodies gzipped together (what the part adds to the download, roughly: gzip
// finds more repeats across the whole module). The shipped module went once more through
// binaryen's size passes, so it is a little smaller.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const top = Number(option('--top', 40));
const filter = option('--grep', null);
let file = option('--wasm', null);
if (!file) {
  execFileSync('cmake', ['--build', path.join(root, 'build/web'), '--target', 'boxpack_page_names'],
      {stdio: ['ignore', 'ignore', 'inherit'], env: {...process.env, NODE_PATH: '/usr/share/nodejs'}});
  file = path.join(root, 'build/web/boxpack-names.wasm');
}
const bytes = fs.readFileSync(file);

// The module's sections: the function imports (they come first in the function index space),
// the code section's bodies, the data segments and the name section's function names.
let at = 8;
const u32 = () => {
  let result = 0, shift = 0, byte;
  do {
    byte = bytes[at++];
    result |= (byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  return result >>> 0;
};
const name = () => {
  const length = u32();
  const text = bytes.toString('utf8', at, at + length);
  at += length;
  return text;
};
let imported = 0;
const bodies = [], names = new Map(), data = [], sections = [];
while (at < bytes.length) {
  const id = bytes[at++];
  const size = u32();
  const end = at + size;
  if (id === 2) {
    for (let n = u32(); n > 0; --n) {
      name(), name();
      const kind = bytes[at++];
      if (kind === 0) { u32(); ++imported; }
      else if (kind === 1) { at++; const flags = u32(); u32(); if (flags & 1) u32(); }
      else if (kind === 2) { const flags = u32(); u32(); if (flags & 1) u32(); }
      else if (kind === 3) { at += 2; }
      else if (kind === 4) { at++; u32(); }
    }
  } else if (id === 10) {
    for (let n = u32(); n > 0; --n) {
      const length = u32();
      bodies.push([at, at + length]);
      at += length;
    }
  } else if (id === 11) {
    for (let n = u32(); n > 0; --n) {
      const flags = u32();
      if (flags === 2) u32();
      if (flags !== 1) while (bytes[at++] !== 0x0b);
      const length = u32();
      data.push(length);
      at += length;
    }
  } else if (id === 0) {
    const section = name();
    if (section === 'name') {
      while (at < end) {
        const sub = bytes[at++];
        const length = u32();
        const next = at + length;
        if (sub === 1) for (let n = u32(); n > 0; --n) { const index = u32(); names.set(index, name()); }
        at = next;
      }
    }
    sections.push({id: `custom ${section}`, size});
  }
  if (id !== 0) sections.push({id, size});
  at = end;
}
if (names.size === 0) throw new Error(`${file} has no function names (a build with --profiling-funcs)`);

// Each function's part, from its (demangled) name.
const parts = [
  ['the C++ demangler', /itanium_demangle|__cxa_demangle|\(anonymous namespace\)::(Node|Output|.*Demangl)/],
  ['Bullet', /\bbt[A-Z]|\bgj[kK]|CProfile|btAligned/],
  ['nlohmann JSON', /nlohmann/],
  ['long double (soft-float)', /__(add|sub|mul|div|extend|trunc|fix|float|lt|gt|le|ge|eq|ne|unord)[a-z]*tf|__(add|sub|mul|div)tf3|strtold|__floatscan|scalbnl|fmodl|copysignl|frexpl/],
  ['libc++ and libc++abi', /\bstd::|__cxa_|__cxxabiv1|__gxx_|operator new|operator delete|_Unwind/],
  ['the renderer (GL)', /boxpack::(Gl|DrawList|UiAtlas|TextLayout|TextureLibrary|PixelImage)|\bgl[A-Z]|emscripten_gl/],
  ['the browser back end', /boxpack::(Web|FetchTransport)|emscripten_/],
  ['the engine and the game', /boxpack::|\bmain\b/],
  ['musl libm', /^(sin|cos|tan|atan2?|asin|acos|pow|exp|log|sqrt|fmod|floor|ceil)f?$|__(sin|cos|tan|rem_pio2)/],
  ['the C library', /^(mem|str|printf|vfprintf|fprintf|snprintf|sprintf|fwrite|fputs|malloc|free|realloc|calloc|emmalloc|__)|^[a-z_0-9]+$/],
];
// A function's own name, without its parameters and template arguments (which name other parts'
// types): `boxpack::Reader::Expand(nlohmann::json...)` is the engine's.
const head = (text) => {
  let depth = 0, out = '';
  for (const c of text.split('(')[0]) {
    if (c === '<') ++depth;
    else if (c === '>') --depth;
    else if (depth === 0) out += c;
  }
  return out || text;
};
const partOf = (text) => (parts.find(([, pattern]) => pattern.test(head(text))) ||
  parts.find(([, pattern]) => pattern.test(text)) || ['other'])[0];
const functions = bodies.map(([from, to], i) => {
  const text = names.get(imported + i) || `function ${imported + i}`;
  return {name: text, size: to - from, from, to, part: partOf(text)};
});
const kb = (n) => (n / 1024).toFixed(1).padStart(7) + ' KB';
const gzip = (list) => zlib.gzipSync(Buffer.concat(list.map((f) => bytes.subarray(f.from, f.to))), {level: 9}).length;

const codeSize = functions.reduce((t, f) => t + f.size, 0);
console.log(`${path.relative(process.cwd(), file)}: ${kb(bytes.length)} raw, gzip ${kb(zlib.gzipSync(bytes, {level: 9}).length)}`);
console.log('sections:');
for (const s of sections) console.log(`  ${String(s.id).padEnd(20)} ${kb(s.size)}`);
console.log(`data: ${data.length} segments, ${kb(data.reduce((a, b) => a + b, 0))}, the largest ${kb(Math.max(0, ...data))}`);
console.log(`code by part (${functions.length} functions, ${kb(codeSize)}):`);
const byPart = new Map();
for (const f of functions) (byPart.get(f.part) || byPart.set(f.part, []).get(f.part)).push(f);
for (const [part, list] of [...byPart].sort((a, b) => gzip(b[1]) - gzip(a[1]))) {
  const size = list.reduce((t, f) => t + f.size, 0);
  console.log(`  ${part.padEnd(28)} ${kb(size)}  gzip ${kb(gzip(list))}  ${(100 * size / codeSize).toFixed(1).padStart(5)} %  ${list.length} functions`);
}
const shown = filter ? functions.filter((f) => f.name.includes(filter)) : functions;
console.log(filter ? `functions naming "${filter}": ${shown.length}, ${kb(shown.reduce((t, f) => t + f.size, 0))}, gzip ${kb(gzip(shown))}` : `the ${top} largest functions:`);
for (const f of [...shown].sort((a, b) => b.size - a.size).slice(0, top))
  console.log(`  ${String(f.size).padStart(7)}  ${f.part.padEnd(24)} ${f.name.slice(0, 150)}`);
