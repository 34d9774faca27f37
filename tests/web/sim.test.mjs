// One game everywhere: the headless runner built to WebAssembly (run in node) dumps the same
// world, byte for byte, as the native `boxpack sim` for every shipped level, played with the
// same scripted input: the tap that starts the level, then a box taken from each stack and
// dragged over the container's middle and let go there.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const native = process.env.BOXPACK_NATIVE || path.join(root, 'build/release/boxpack');
const wasm = path.join(process.env.BOXPACK_WEB_DIR || path.join(root, 'build/web'), 'boxpack_sim.js');
const kFrames = 900;

function sim(command, args) {
  return execFileSync(command, args, {cwd: root, maxBuffer: 256 << 20, stdio: ['ignore', 'pipe', 'pipe']});
}
const runNative = (args) => sim(native, ['sim', ...args]);
const runWasm = (args) => sim(process.execPath, [wasm, ...args]);

const levels = JSON.parse(fs.readFileSync(path.join(root, 'assets/build.json'), 'utf8')).scenes
  .filter((scene) => /level[0-9]+\.json$/.test(typeof scene === 'string' ? scene : scene.path))
  .map((scene) => path.join('assets', typeof scene === 'string' ? scene : scene.path));

// Presses on the band in the middle of the screen, then takes each stack's box in turn.
function inputFor(level, dir) {
  const first = JSON.parse(runNative([level, '--frames', '30', '--dump', '-']).toString());
  const stacks = Object.keys(first.nodes)
    .filter((p) => first.nodes[p].components?.SliderObject?.currentObject)
    .sort();
  const actions = [
    {frame: 40, action: 'press', screen: [540, 960]},
    {frame: 42, action: 'release'},
  ];
  let frame = 80;
  for (const stack of stacks) {
    const box = first.nodes[first.nodes[stack].components.SliderObject.currentObject];
    const [x, y, z] = Array.isArray(box.position) ? box.position : [box.position.x, box.position.y, box.position.z];
    actions.push({frame, action: 'press', world: [x, y, z]});
    for (let step = 1; step <= 10; ++step) {
      const t = step / 10;
      actions.push({frame: frame + 2 + step * 2, action: 'move', world: [x * (1 - t), y + t, z * (1 - t)]});
    }
    actions.push({frame: frame + 30, action: 'release'});
    frame += 120;
  }
  const file = path.join(dir, path.basename(level, '.json') + '-input.json');
  fs.writeFileSync(file, JSON.stringify({actions}));
  return file;
}

test('every shipped level dumps the same world natively and in WebAssembly', async (t) => {
  assert.ok(fs.existsSync(native), `no native build at ${native} (cmake --build --preset release)`);
  assert.ok(levels.length > 0, 'the build lists no level');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-sim-'));
  try {
    for (const level of levels) {
      await t.test(level, () => {
        const input = inputFor(level, dir);
        const args = [level, '--frames', String(kFrames), '--seed', '7', '--input', input, '--dump', '-'];
        const a = runNative(args).toString(), b = runWasm(args).toString();
        assert.ok(a.length > 1000, 'the native run dumps the world');
        if (a !== b) {
          fs.writeFileSync(path.join(dir, 'native.json'), a);
          fs.writeFileSync(path.join(dir, 'wasm.json'), b);
          let at = 0;
          while (a[at] === b[at]) ++at;
          assert.fail(`the dumps differ from byte ${at}: native "${a.slice(at, at + 80)}", ` +
              `wasm "${b.slice(at, at + 80)}" (both in ${dir})`);
        }
      });
    }
  } finally {
    if (!t.passed) return;
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
