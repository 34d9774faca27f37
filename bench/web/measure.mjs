// Measures the web build against its budgets (docs/web.md) and prints a table:
//   node bench/web/measure.mjs [--runs N]
// - the download: page, script, module and assets, gzip -9 and brotli, and the single file;
// - page load to the first frame in headless Chromium (SwiftShader), median of N first visits;
// - the CPU time of the page's frames during a drag (the engine's frame and the renderer's
//   calls, timed in the page), and the headless runner's time per frame in WebAssembly (node)
//   against the native one on the same level and input;
// - the module's memory after level 1 played to its end.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {measureDownload} from '../../tests/web/budget.mjs';
import {Game, holder, kRoot as root, kWebSite as site, playLayerToSuccess, startSite, tapToPlay}
  from '../../tests/web/page.mjs';

const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 5;
const kb = (n) => (n / 1024).toFixed(1) + ' KB';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const download = measureDownload(site);
console.log('download (KB = 1024 bytes)');
for (const f of download.files)
  console.log(`  ${f.name.padEnd(14)} ${kb(f.bytes).padStart(10)}  gzip ${kb(f.gzip).padStart(9)}  brotli ${kb(f.brotli).padStart(9)}`);
console.log(`  ${'whole'.padEnd(14)} ${kb(download.bytes).padStart(10)}  gzip ${kb(download.gzip).padStart(9)}  brotli ${kb(download.brotli).padStart(9)}`);
console.log(`  single file    ${kb(download.singleFile).padStart(10)}`);

const {browser, url, close} = await startSite({site});
try {
  const loads = [];
  for (let i = 0; i < runs; ++i) {
    const game = await Game.open(browser, url);
    loads.push(await game.page.evaluate(() => window.boxpackFirstFrame));
    await game.close();
  }
  console.log(`page load to the first frame: median ${median(loads).toFixed(0)} ms of ${runs} ` +
      `(${loads.map((t) => t.toFixed(0)).join(', ')})`);

  const game = await Game.open(browser, url);
  await tapToPlay(game);
  await game.page.evaluate(() => Module.boxpack.frameTimes(true));
  await game.dragBox('Level/Conveyor/Pivot/Stack 2x2', -1, 0);
  const drag = await game.page.evaluate(() => Module.boxpack.frameTimes(true));
  console.log(`page frame during a drag: mean ${drag.mean.toFixed(2)} ms, max ` +
      `${drag.max.toFixed(2)} ms over ${drag.count} frames`);
  await game.until((d) => !holder(d)._selected, 'the drop');
  await playLayerToSuccess(game, 'Level/Conveyor/Pivot/Stack 2x2', [1]);
  const memory = await game.page.evaluate(() => Module.boxpack.memoryBytes());
  console.log(`module memory after level 1 played to its end: ${(memory / 1048576).toFixed(1)} MB`);
  await game.close();
} finally {
  await close();
}

// The same level and input headless, native and in WebAssembly.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-bench-'));
const input = path.join(dir, 'input.json');
const actions = [{frame: 40, action: 'press', screen: [540, 960]}, {frame: 42, action: 'release'}];
for (let k = 0; k < 20; ++k) {
  const f = 80 + k * 90;
  actions.push({frame: f, action: 'press', world: [0, 0.5, -3.5]});
  for (let s = 1; s <= 10; ++s) actions.push({frame: f + 2 * s, action: 'move', world: [0, 0.5 + s * 0.2, -3.5 + s * 0.35]});
  actions.push({frame: f + 30, action: 'release'});
}
fs.writeFileSync(input, JSON.stringify({actions}));
const frames = 2000;
const args = ['assets/level1.json', '--frames', String(frames), '--input', input];
const time = (command, list) => {
  const start = process.hrtime.bigint();
  execFileSync(command, list, {cwd: root, stdio: 'ignore'});
  return Number(process.hrtime.bigint() - start) / 1e6;
};
const native = median([0, 1, 2].map(() => time(path.join(root, 'build/release/boxpack'), ['sim', ...args])));
const wasm = median([0, 1, 2].map(() => time(process.execPath, [path.join(site, 'boxpack_sim.js'), ...args])));
console.log(`headless runner, ${frames} frames of level 1 with drags: native ${native.toFixed(0)} ms, ` +
    `WebAssembly in node ${wasm.toFixed(0)} ms (x${(wasm / native).toFixed(1)}, start-up included)`);
fs.rmSync(dir, {recursive: true, force: true});
