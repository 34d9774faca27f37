// The planner's speed in a browser page at a budget phone's CPU: every shipped level's layer
// start and every position after it of the pass a player who follows the hints plays (the level
// bot's planner's pass), answered as the game answers a hint or the no-pass check (the same
// search), in the game's slices (HintAdvisor::boardsPerFrame boards a frame):
//   node bench/web/hint.mjs [--throttle R] [--boards B] [--site DIR]
// The page loads the planner's benchmark module (boxpack-hint-bench, `cmake --build --preset web
// --target boxpack_hint_bench`: the page's engine, game and planner code, compiled as the page's,
// without the window) in headless Chromium; the positions are read at full speed, then the CPU is
// slowed R times (the DevTools protocol's CPU throttling; 4 by default) and each position is
// answered. Prints, per position, the time to the answer (the sum of its slices) and the longest
// slice (what one frame spends on it), then the positions over the goals: 50 ms to an answer, a
// slice within a 60 Hz frame's 16.7 ms.
import fs from 'node:fs';
import path from 'node:path';

import {kWebSite, launch} from '../../tests/web/page.mjs';
import {serve} from '../../web/serve.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const throttle = Number(option('--throttle', 4));
const boards = Number(option('--boards', 300));
const site = path.resolve(option('--site', kWebSite));
const kAnswerGoalMs = 50;
const kFrameMs = 1000 / 60;

if (!fs.existsSync(path.join(site, 'boxpack-hint-bench.js')))
  throw new Error(`no benchmark module in ${site}: cmake --build --preset web --target boxpack_hint_bench`);

const page = `<!doctype html><meta charset="utf-8"><script>
var Module = {onRuntimeInitialized() { window.benchReady = true; }};
</script><script src="boxpack-hint-bench.js"></script>`;
const pageFile = path.join(site, 'hint-bench.html');
fs.writeFileSync(pageFile, page);
const {server, url} = await serve(site, 0);
const browser = await launch();
try {
  const tab = await browser.newPage();
  await tab.goto(url + 'hint-bench.html');
  await tab.waitForFunction('window.benchReady', {timeout: 120000});
  const count = await tab.evaluate(() => Module._boxpack_hint_prepare());
  if (count <= 0) throw new Error(`the module read no position (${count})`);
  const cdp = await tab.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
  const results = await tab.evaluate((b) => JSON.parse(UTF8ToString(Module._boxpack_hint_run(b))), boards);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});

  console.log(`${results.length} positions, CPU slowed ${throttle} x, ${boards} boards a slice`);
  console.log(`${results.filter((r) => r.step === 0).length} of them layer starts, the others the positions of the passes after them`);
  console.log('scene            layer  step  answer    boards  slices  to answer ms  longest slice ms');
  for (const r of results)
    console.log(`${r.scene.padEnd(16)} ${String(r.layer + 1).padStart(5)} ${String(r.step).padStart(5)}  ${r.answer.padEnd(8)} ` +
        `${String(r.boards).padStart(7)} ${String(r.slices).padStart(7)} ${r.ms.toFixed(2).padStart(13)} ` +
        `${r.longestMs.toFixed(2).padStart(17)}`);
  const sorted = (key) => results.map((r) => r[key]).sort((a, b) => a - b);
  const at = (list, q) => list[Math.min(list.length - 1, Math.floor(q * list.length))];
  const ms = sorted('ms'), longest = sorted('longestMs');
  console.log(`to an answer: median ${at(ms, 0.5).toFixed(2)} ms, 95th percentile ${at(ms, 0.95).toFixed(2)} ms, ` +
      `longest ${ms[ms.length - 1].toFixed(2)} ms`);
  console.log(`longest slice: median ${at(longest, 0.5).toFixed(2)} ms, longest ${longest[longest.length - 1].toFixed(2)} ms`);
  const slow = results.filter((r) => r.ms > kAnswerGoalMs);
  const stalled = results.filter((r) => r.longestMs > kFrameMs);
  const unanswered = results.filter((r) => r.answer !== 'pass' && r.answer !== 'no pass');
  console.log(`over ${kAnswerGoalMs} ms to an answer: ${slow.length}` +
      (slow.length ? ` (${slow.map((r) => `${r.scene} layer ${r.layer + 1} step ${r.step}`).join(', ')})` : ''));
  console.log(`a slice over ${kFrameMs.toFixed(1)} ms: ${stalled.length}` +
      (stalled.length ? ` (${stalled.map((r) => `${r.scene} layer ${r.layer + 1} step ${r.step}`).join(', ')})` : ''));
  console.log(`without an answer: ${unanswered.length}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(pageFile, {force: true});
}
