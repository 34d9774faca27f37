// A frame's time during a drag, the page in headless Chromium (SwiftShader) against the native
// game in its window (Xvfb, Mesa's llvmpipe), on the same level, screen size and drag:
//   node bench/web/drag.mjs [--runs N] [--frames K] [--throttle R] [--site DIR]...
// Level 1 on a first visit, 390 x 844 pixels on both sides: the tap that starts the level,
// then the box of the 2 x 2 stack pressed where it stands and drawn over K frames, one pointer
// move a frame, along a straight line to world (-1, 0, 0) over the container, and let go.
// The page's frames are its engine frames (the game and the renderer's calls, WebGL's work
// being done in the GPU process) as `Module.boxpack.frameTimes` counts them from the press to
// the release; the native ones the same frames as `boxpack play --frame-times` writes them,
// with the same drag scripted in world points (`--input`) and `--stats` (which waits for the
// GL to finish after each frame, outside the engine's frame, so that llvmpipe's drawing of one
// frame does not fall into the next one's time). Each frame is split into the renderer's GL
// calls and the rest (the game, the engine, the renderer gathering the scene): the rest is the
// same code on both sides, while the GL calls are the driver's work on the thread natively
// and only handed on to the GPU process in the browser. Prints the median over N runs of
// each side's mean and longest frame, their ratio, and the machine's load.
// --throttle R slows the page's CPU R times (the DevTools protocol's CPU throttling, standing
// for a budget phone) from the press on, and prints the page's work per frame after the press
// (the engine's frame with the renderer's calls): median, 95th percentile, longest, and the
// frames over 16.7 ms, over every frame of the N runs; the native side is not run then.
// --site DIR (more than once) measures those builds of the page in turns, run by run, in place
// of build/web. --profile FILE writes the page's CPU profile (Chromium's, through the DevTools
// protocol) of the first run's drag, to open in DevTools or to sum by function.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {Game, holder, kRoot as root, kWebSite as site, launch, position, tapToPlay}
  from '../../tests/web/page.mjs';
import {serve} from '../../web/serve.mjs';

const native = path.join(root, 'build/release/boxpack');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const runs = option('--runs', 5);
const steps = option('--frames', 60);
const throttle = option('--throttle', 1);
const profileAt = process.argv.indexOf('--profile');
const profile = profileAt > 0 ? path.resolve(process.argv[profileAt + 1]) : null;
const sites = process.argv.flatMap((arg, i) => (arg === '--site' ? [path.resolve(process.argv[i + 1])] : []));
if (sites.length === 0) sites.push(site);
const stack = 'Level/Conveyor/Pivot/Stack 2x2';
const goal = [-1, 0, 0];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const lerp = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

for (const [what, file] of [...sites.map((s) => ['a web build', path.join(s, 'index.html')]),
  ['the native build', native]])
  if (!fs.existsSync(file)) throw new Error(`no ${what} at ${file}`);

// The page: where the box stands, and its frames during the drag.
const load = [os.loadavg()[0]];
const pages = sites.map(() => []);
let from;
const servers = await Promise.all(sites.map((s) => serve(s)));
const browser = await launch();
try {
  for (let turn = 0; turn < runs * sites.length; ++turn) {
    const at = turn % sites.length;
    const game = await Game.open(browser, servers[at].url);
    await tapToPlay(game);
    await game.seconds(2);
    const dump = await game.dump();
    from = position(dump.nodes[dump.nodes[stack].components.SliderObject.currentObject]);
    const points = [];
    for (let i = 0; i <= steps; ++i) {
      const at = await game.worldPoint(...lerp(from, goal, i / steps));
      points.push([at.x, at.y]);
    }
    if (throttle !== 1) await game.cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
    const profiling = profile && turn === 0;
    if (profiling) {
      await game.cdp.send('Profiler.enable');
      await game.cdp.send('Profiler.setSamplingInterval', {interval: 100});
      await game.cdp.send('Profiler.start');
    }
    // The touches are sent from the page's own animation frames, one a frame, right after the
    // game's: each frame of the drag takes exactly one of them.
    const result = await game.page.evaluate((list) => new Promise((resolve) => {
      const canvas = Module.canvas;
      const send = (type, [x, y]) => {
        const touch = new Touch({identifier: 0, target: canvas, clientX: x, clientY: y, pageX: x,
          pageY: y, screenX: x, screenY: y, radiusX: 4, radiusY: 4, force: 1});
        const down = type === 'touchend' ? [] : [touch];
        canvas.dispatchEvent(new TouchEvent(type, {bubbles: true, cancelable: true, touches: down,
          targetTouches: down, changedTouches: [touch]}));
      };
      let i = 0, held = false;
      const step = () => {
        if (i === 0) {
          Module.boxpack.frameTimes(true);
          send('touchstart', list[0]);
        } else if (i < list.length) {
          send('touchmove', list[i]);
        } else if (i === list.length) {
          held = !!Module.boxpack.dump().nodes['Level/Holder'].components.HolderController._selected;
          send('touchend', list[list.length - 1]);
        } else {
          resolve({held, times: Module.boxpack.frameTimes(true)});
          return;
        }
        ++i;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }), points);
    if (profiling) fs.writeFileSync(profile, JSON.stringify((await game.cdp.send('Profiler.stop')).profile));
    if (!result.held) throw new Error('the page\'s drag holds no box');
    if (throttle !== 1) await game.cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});
    pages[at].push(result.times);
    await game.close();
  }
} finally {
  await browser.close();
  for (const {server} of servers) server.close();
}
load.push(os.loadavg()[0]);
const ms = (v) => v.toFixed(2) + ' ms';
const name = (s) => path.relative(root, s) || s;

if (throttle !== 1) {
  console.log(`the page's work per frame after the press, a drag of ${steps} moves, level 1 at 390 x 844, ` +
      `CPU throttled x${throttle}, every frame of ${runs} runs (load average ` +
      `${load.map((l) => l.toFixed(1)).join(', ')} on ${os.cpus().length} cores):`);
  for (const [i, s] of sites.entries()) {
    if (pages[i].some((t) => !t.frames)) {
      console.log(`  ${name(s)}: lists no frame's time (an older build); means of the runs ` +
          `${pages[i].map((t) => t.mean.toFixed(2)).join(', ')}, longest ${ms(Math.max(...pages[i].map((t) => t.max)))}`);
      continue;
    }
    const frames = pages[i].flatMap((t) => t.frames).sort((a, b) => a - b);
    const quantile = (q) => frames[Math.min(frames.length - 1, Math.floor(q * frames.length))];
    const over = frames.filter((t) => t > 1000 / 60).length;
    console.log(`  ${name(s)}: ${frames.length} frames, median ${ms(quantile(0.5))}, 95th percentile ` +
        `${ms(quantile(0.95))}, longest ${ms(frames[frames.length - 1])}, ${over} over 16.7 ms ` +
        `(means of the runs ${pages[i].map((t) => t.mean.toFixed(2)).join(', ')})`);
  }
  process.exit(0);
}

// The native game: the same drag, scripted.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-drag-'));
const press = 180;  // 3 s in: the band went at 0.5 s
const release = press + steps + 1;
const actions = [{frame: 30, action: 'press', screen: [195, 422]}, {frame: 32, action: 'release'}];
actions.push({frame: press, action: 'press', world: from});
for (let i = 1; i <= steps; ++i)
  actions.push({frame: press + i, action: 'move', world: lerp(from, goal, i / steps)});
actions.push({frame: release, action: 'release'});
const script = path.join(dir, 'drag.json');
fs.writeFileSync(script, JSON.stringify({actions}));

// The headless runner with the same script tells whether the box is held mid-drag (its own
// screen is larger, but world points land on the same things).
const mid = path.join(dir, 'mid.json');
fs.writeFileSync(mid, JSON.stringify({actions: actions.filter((a) => a.frame <= press + steps / 2)}));
const held = JSON.parse(execFileSync(native, ['sim', 'assets/build.json', '--frames',
  String(press + steps / 2), '--input', mid, '--dump', '-'], {cwd: root, stdio: ['ignore', 'pipe', 'ignore']}));
if (!holder(held)._selected) throw new Error('the native drag holds no box');

const nativeRuns = [];
for (let run = 0; run < runs; ++run) {
  const times = path.join(dir, `times-${run}.csv`);
  execFileSync('xvfb-run', ['-a', native, 'play', 'assets/build.json', '--frames', String(release + 1),
    '--size', '390x844', '--data', path.join(dir, `data-${run}`), '--input', script,
    '--frame-times', times, '--stats'], {cwd: root, stdio: 'ignore'});
  const rows = fs.readFileSync(times, 'utf8').trim().split('\n').slice(1).map((l) => l.split(',').map(Number));
  const drag = rows.filter(([frame]) => frame >= press && frame <= release);
  const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
  nativeRuns.push({count: drag.length, mean: mean(drag.map((r) => r[1])),
    max: Math.max(...drag.map((r) => r[1])), draw: mean(drag.map((r) => r[2]))});
}
load.push(os.loadavg()[0]);
fs.rmSync(dir, {recursive: true, force: true});

const summary = (list) => ({
  count: median(list.map((r) => r.count)),
  mean: median(list.map((r) => r.mean)),
  max: median(list.map((r) => r.max)),
  draw: median(list.map((r) => r.draw)),
  rest: median(list.map((r) => r.mean - r.draw)),
  means: list.map((r) => r.mean.toFixed(2)).join(', '),
});
const n = summary(nativeRuns);
console.log(`a frame during a drag of ${steps} moves, level 1 at 390 x 844, median of ${runs} runs ` +
    `(load average ${load.map((l) => l.toFixed(1)).join(', ')} on ${os.cpus().length} cores):`);
const sides = [...sites.map((s, i) => [`page ${name(s)} (WebAssembly, WebGL2 on SwiftShader)`, summary(pages[i])]),
  ['native (release build, OpenGL ES on llvmpipe)', n]];
for (const [title, r] of sides) {
  console.log(`  ${title}: ${r.count} frames, mean ${ms(r.mean)} (means of the runs ${r.means}), longest ${ms(r.max)}`);
  console.log(`    of a frame: the game, the engine and gathering the scene ${ms(r.rest)}; the renderer's GL calls ${ms(r.draw)}`);
}
for (const [i, s] of sites.entries()) {
  const p = summary(pages[i]);
  console.log(`  page ${name(s)} / native: the whole frame x${(p.mean / n.mean).toFixed(2)}, the game, the engine and ` +
      `gathering x${(p.rest / n.rest).toFixed(2)}, the GL calls x${(p.draw / n.draw).toFixed(2)}`);
}
