// The assets as the page ships them: a copy of the assets folder in which every JSON file is
// written without its indentation (the same values: the page reads what the files say, in a
// quarter less of the download gzipped); other files as they are. The examples (the native
// window's scene when there is no build list) are left out: the page plays the build list.
// Files the folder no longer has go from the copy.
//   node web/pack-assets.mjs ASSETS_DIR OUT_DIR STAMP_FILE
import fs from 'node:fs';
import path from 'node:path';

const [assets, out, stamp] = process.argv.slice(2);
if (!assets || !out || !stamp) {
  console.error('usage: node web/pack-assets.mjs ASSETS_DIR OUT_DIR STAMP_FILE');
  process.exit(2);
}

const kept = new Set();
function copy(from, to) {
  fs.mkdirSync(to, {recursive: true});
  for (const entry of fs.readdirSync(from, {withFileTypes: true})) {
    if (from === assets && entry.name === 'examples') continue;
    const source = path.join(from, entry.name);
    const target = path.join(to, entry.name);
    kept.add(target);
    if (entry.isDirectory()) {
      copy(source, target);
      continue;
    }
    let data = fs.readFileSync(source);
    if (entry.name.endsWith('.json')) {
      try {
        data = JSON.stringify(JSON.parse(data.toString('utf8')));
      } catch (error) {
        // As it is: the game reports a broken file itself, naming it.
      }
    }
    if (!fs.existsSync(target) || !fs.readFileSync(target).equals(Buffer.from(data)))
      fs.writeFileSync(target, data);
  }
}
copy(assets, out);
function prune(dir) {
  for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
    const target = path.join(dir, entry.name);
    if (!kept.has(target)) fs.rmSync(target, {recursive: true, force: true});
    else if (entry.isDirectory()) prune(target);
  }
}
prune(out);
fs.writeFileSync(stamp, '');
