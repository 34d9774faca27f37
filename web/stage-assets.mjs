// Splits the game's assets for the page: what the first download preloads into the page's file
// system, and the scene files the page fetches as play reaches them (docs/web.md).
//   node web/stage-assets.mjs ASSETS_DIR PRELOAD_DIR SERVED_DIR
// The preloaded part is every file of ASSETS_DIR but the build's level scenes after the first
// and examples/ (the example scene the native window plays without a build list):
// the build list, the boot scene and the scenes before the first level scene, the first level
// scene (what a first visit plays), templates, materials. The first level scene is the build
// index the boot scene's SceneLoader names in `passedLevel` (2 when it names none). The other
// scenes of the build list go to SERVED_DIR/<their path under ASSETS_DIR>, beside the page,
// where the page asks for them under the same path as its file system has them, and so do the
// daily levels the build lists by date.
// JSON files are written without the whitespace between their tokens. Both folders are made
// anew each time, so a scene taken out of the build leaves them too.
import fs from 'node:fs';
import path from 'node:path';

const [assets, preload, served] = process.argv.slice(2);
if (!assets || !preload || !served) {
  console.error('usage: node web/stage-assets.mjs ASSETS_DIR PRELOAD_DIR SERVED_DIR');
  process.exit(2);
}

function fail(message) {
  console.error(`stage-assets: ${message}`);
  process.exit(1);
}

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    fail(`${file}: ${error.message}`);
  }
}

const listFile = path.join(assets, 'build.json');
const list = readJson(listFile);
if (!Array.isArray(list.scenes) || list.scenes.length === 0)
  fail(`${listFile}: expected a build list {"scenes": ["boot.json", ...]}`);
const scenes = list.scenes.map((scene) => path.resolve(assets, scene));
let firstLevel = 2;
for (const node of readJson(scenes[0]).nodes ?? []) {
  for (const component of node.components ?? []) {
    if (component.type === 'SceneLoader' && Number.isInteger(component.fields?.passedLevel))
      firstLevel = component.fields.passedLevel;
  }
}
const later = new Set(scenes.slice(firstLevel + 1));
// The daily levels (the build list's "daily", by date) are fetched only when one is played.
for (const scene of Object.values(list.daily ?? {})) later.add(path.resolve(assets, scene));

// A JSON file without the whitespace between its tokens (strings kept as they are, numbers as
// written): a fifth smaller in the download once compressed. The result must read as the same
// data.
function squeeze(file, text) {
  let out = '', inString = false, escaped = false;
  for (const c of text) {
    if (inString) {
      out += c;
      if (escaped) escaped = false;
      else if (c === '\\') escaped = true;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
      out += c;
    } else if (c !== ' ' && c !== '\n' && c !== '\r' && c !== '\t') {
      out += c;
    }
  }
  let same = false;
  try {
    same = JSON.stringify(JSON.parse(out)) === JSON.stringify(JSON.parse(text));
  } catch (error) {
    fail(`${file}: ${error.message}`);
  }
  if (!same) fail(`${file}: reads otherwise without its whitespace`);
  return out;
}

for (const dir of [preload, served]) fs.rmSync(dir, {recursive: true, force: true});
let preloaded = 0, fetched = 0;
function walk(dir) {
  for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (dir === assets && entry.name === 'examples') continue;
      walk(file);
      continue;
    }
    const to = path.join(later.has(path.resolve(file)) ? served : preload, path.relative(assets, file));
    fs.mkdirSync(path.dirname(to), {recursive: true});
    if (file.endsWith('.json')) fs.writeFileSync(to, squeeze(file, fs.readFileSync(file, 'utf8')));
    else fs.copyFileSync(file, to);
    if (later.has(path.resolve(file))) ++fetched;
    else ++preloaded;
  }
}
walk(assets);
fs.mkdirSync(served, {recursive: true});
console.log(`stage-assets: ${preloaded} files preloaded, ${fetched} scenes fetched when played`);
