// The headless runner in WebAssembly (node) against the native one, per frame, over the bot's
// passes of every layer of every shipped level (as tests/web/sim.test.mjs plays them):
//   node bench/web/sim.mjs [--runs N] [--only REGEX] [--site DIR]...
// `boxpack check --record` writes the passes; each is played to its end and four seconds on by
// the native runner and by each site's boxpack_sim.js (build/web unless --site names others, so
// that builds are compared in the same minutes), one process at a time, in turns. A frame's
// time is a run's time less the same run of one frame (the start-up: loading the build, the
// module's compilation), over its frames. Prints the median of N runs for each pass, and the
// whole: the frames of every pass together. --only plays the passes whose name ("level3
// layer 2") it matches.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const native = path.join(root, 'build/release/boxpack');
const runs = (() => {
  const at = process.argv.indexOf('--runs');
  return at > 0 ? Number(process.argv[at + 1]) : 3;
})();
const sites = process.argv.flatMap((arg, i) => (arg === '--site' ? [path.resolve(process.argv[i + 1])] : []));
if (sites.length === 0) sites.push(path.join(root, 'build/web'));
const only = (() => {
  const at = process.argv.indexOf('--only');
  return new RegExp(at > 0 ? process.argv[at + 1] : '');
})();
const kFramesAfterInput = 240;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

for (const file of [native, ...sites.map((s) => path.join(s, 'boxpack_sim.js'))])
  if (!fs.existsSync(file)) throw new Error(`no runner at ${file}`);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-simbench-'));
execFileSync(native, ['check', 'assets/build.json', '--record', dir], {cwd: root, stdio: 'ignore'});
const levels = JSON.parse(fs.readFileSync(path.join(root, 'assets/build.json'), 'utf8')).scenes
  .map((scene) => (typeof scene === 'string' ? scene : scene.path))
  .filter((file) => /level[0-9]+\.json$/.test(file));
const plays = [];
for (const level of levels) {
  const stem = path.basename(level, '.json');
  for (let layer = 1; fs.existsSync(path.join(dir, `${stem}-layer${layer}.json`)); ++layer) {
    if (!only.test(`${stem} layer ${layer}`)) continue;
    const input = path.join(dir, `${stem}-layer${layer}.json`);
    const actions = JSON.parse(fs.readFileSync(input, 'utf8')).actions;
    plays.push({name: `${stem} layer ${layer}`, level: path.join('assets', level), input,
      store: path.join(dir, `${stem}-layer${layer}-store.json`),
      frames: actions[actions.length - 1].frame + kFramesAfterInput});
  }
}

const runners = [{name: 'native', command: native, prefix: ['sim']},
  ...sites.map((s) => ({name: path.relative(root, s) || s, command: process.execPath,
    prefix: [path.join(s, 'boxpack_sim.js')]}))];
const time = (runner, play, frames) => {
  const store = path.join(dir, 'store.json');
  fs.copyFileSync(play.store, store);
  const start = process.hrtime.bigint();
  execFileSync(runner.command, [...runner.prefix, play.level, '--frames', String(frames), '--store',
    store, '--input', play.input], {cwd: root, stdio: 'ignore'});
  return Number(process.hrtime.bigint() - start) / 1e6;
};

const load = [os.loadavg()[0]];
// times[runner][play] = list of per-frame times (ms) over the runs
const perFrame = runners.map(() => plays.map(() => []));
const startUp = runners.map(() => []);
for (let run = 0; run < runs; ++run) {
  for (const [p, play] of plays.entries()) {
    for (const [r, runner] of runners.entries()) {
      const once = time(runner, play, 1);
      const whole = time(runner, play, play.frames);
      startUp[r].push(once);
      perFrame[r][p].push((whole - once) / (play.frames - 1));
    }
  }
}
load.push(os.loadavg()[0]);
fs.rmSync(dir, {recursive: true, force: true});

const frames = plays.reduce((t, p) => t + p.frames, 0);
console.log(`the headless runner over the bot's ${plays.length} passes (${frames} frames), median of ` +
    `${runs} runs (load average ${load.map((l) => l.toFixed(1)).join(', ')} on ${os.cpus().length} cores):`);
const whole = runners.map((_, r) => plays.reduce((t, play, p) => t + median(perFrame[r][p]) * play.frames, 0) / frames);
for (const [r, runner] of runners.entries()) {
  const ratios = plays.map((_, p) => median(perFrame[r][p]) / median(perFrame[0][p]));
  console.log(`  ${runner.name}: ${(whole[r] * 1000).toFixed(0)} µs a frame, start-up ${median(startUp[r]).toFixed(0)} ms` +
      (r > 0 ? `; against native x${(whole[r] / whole[0]).toFixed(2)} (passes x${Math.min(...ratios).toFixed(2)}` +
          ` to x${Math.max(...ratios).toFixed(2)})` : ''));
}
for (const [p, play] of plays.entries())
  console.log(`    ${play.name.padEnd(16)} ${String(play.frames).padStart(5)} frames: ` +
      runners.map((runner, r) => `${runner.name} ${(median(perFrame[r][p]) * 1000).toFixed(0)} µs`).join(', '));
