// One game everywhere: the headless runner built to WebAssembly (run in node) dumps the same
// world, byte for byte, as the native `boxpack sim` for every layer of every shipped level,
// played with the bot's own pass: `boxpack check --record` writes each pass the bot plays as an
// input script, with the store it starts from, and both runners play it again to the success
// screen and the coin flight. The generated levels, those with a recorded proof in
// tests/data/proofs, are left to LevelProofTest, which replays their proofs natively.
import assert from 'node:assert/strict';
import {execFile, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {promisify} from 'node:util';

import {kRoot as root, kWebSite} from './page.mjs';

const native = process.env.BOXPACK_NATIVE || path.join(root, 'build/release/boxpack');
const wasm = path.join(kWebSite, 'boxpack_sim.js');
// The success screen opens 3.5 s after the pig's last tap; the coins fly after it.
const kFramesAfterInput = 240;

const run = promisify(execFile);
function sim(command, args) {
  return run(command, args, {cwd: root, maxBuffer: 256 << 20, encoding: 'utf8'}).then((r) => r.stdout);
}

const levels = JSON.parse(fs.readFileSync(path.join(root, 'assets/build.json'), 'utf8')).scenes
  .map((scene) => (typeof scene === 'string' ? scene : scene.path))
  .filter((file) => /level[0-9]+\.json$/.test(file))
  .filter((file) => !fs.existsSync(
      path.join(root, 'tests/data/proofs', `${path.basename(file, '.json')}-layer1.json`)))
  .map((file) => path.join('assets', file));

test('every shipped level, played by the bot, dumps the same world natively and in WebAssembly',
    {concurrency: Math.max(1, Math.min(4, Math.floor(os.cpus().length / 2)))}, async (t) => {
      assert.ok(fs.existsSync(native), `no native build at ${native} (cmake --build --preset release)`);
      assert.ok(levels.length > 0, 'the build lists no level');
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-sim-'));
      try {
        // Each level on its own, as the build numbers it: the same plays as a check of the
        // whole build.
        for (const level of levels)
          execFileSync(native, ['check', level, '--record', dir], {cwd: root, stdio: ['ignore', 'pipe', 'pipe']});
      } catch (error) {
        assert.fail(`boxpack check --record failed: ${error.stdout}${error.stderr}`);
      }
      const plays = [];
      for (const level of levels) {
        const stem = path.basename(level, '.json');
        for (let layer = 1; fs.existsSync(path.join(dir, `${stem}-layer${layer}.json`)); ++layer)
          plays.push({level, layer, name: `${stem}-layer${layer}`});
      }
      assert.ok(plays.length >= levels.length, `${plays.length} passes recorded for ${levels.length} levels`);

      let kept = false;  // the files of a failure stay for a look
      await Promise.all(plays.map(({level, layer, name}) => t.test(`${level} layer ${layer}`, async () => {
        const input = path.join(dir, `${name}.json`);
        const actions = JSON.parse(fs.readFileSync(input, 'utf8')).actions;
        const frames = actions[actions.length - 1].frame + kFramesAfterInput;
        // Each run writes its store as the game plays: one copy each.
        const stores = ['native', 'wasm'].map((who) => {
          const file = path.join(dir, `${name}-${who}-store.json`);
          fs.copyFileSync(path.join(dir, `${name}-store.json`), file);
          return file;
        });
        const args = (store) => [level, '--frames', String(frames), '--store', store, '--input', input, '--dump', '-'];
        const [a, b] = await Promise.all([
          sim(native, ['sim', ...args(stores[0])]),
          sim(process.execPath, [wasm, ...args(stores[1])]),
        ]);
        const dump = JSON.parse(a);
        kept = kept || !dump.nodes['Level/HUD/Success Screen']?.activeInHierarchy;
        assert.ok(dump.nodes['Level/HUD/Success Screen']?.activeInHierarchy,
            'the bot\'s pass, played again, reaches the success screen');
        assert.ok(dump.analytics.some((e) => e.kind === 'level_completed'), 'the level is completed');
        if (a !== b) {
          kept = true;
          fs.writeFileSync(path.join(dir, `${name}-native.json`), a);
          fs.writeFileSync(path.join(dir, `${name}-wasm.json`), b);
          let at = 0;
          while (a[at] === b[at]) ++at;
          assert.fail(`the dumps differ from byte ${at}: native "${a.slice(at, at + 80)}", ` +
              `wasm "${b.slice(at, at + 80)}" (both in ${dir})`);
        }
      })));
      if (!kept) fs.rmSync(dir, {recursive: true, force: true});
    });
