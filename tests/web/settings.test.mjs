// The settings behind the play screen's gear in the web build: every choice is kept in the
// browser's storage across a reload, the haptics reach the browser's vibration while they are
// on and stop when turned off.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {freshPage, Game, openSettings, startSite, tapToPlay} from './page.mjs';

const card = 'Level/HUD/Settings/Card';
const stack = 'Level/Conveyor/Pivot/Stack 2x2';
// Each row, the key it keeps its choice under, and what a press stores.
const rows = [
  {row: 'Sound', key: 'SoundMuted', first: 'ON', pressed: 1},
  {row: 'Haptics', key: 'HapticsOff', first: 'ON', pressed: 1},
  {row: 'Usage Data', key: 'UsageData', first: 'ON', pressed: 0},
  {row: 'Reduced Motion', key: 'ReducedMotion', first: 'OFF', pressed: 1},
];

let served;
before(async () => (served = await startSite()));
after(() => served?.close());

// A first visit whose page writes down every vibration asked of the browser.
async function openRecording() {
  const {context, page} = await freshPage(served.browser);
  await page.evaluateOnNewDocument(() => {
    window.boxpackVibrations = [];
    Object.defineProperty(Navigator.prototype, 'vibrate', {
      configurable: true,
      value(pattern) {
        window.boxpackVibrations.push(pattern);
        return true;
      },
    });
  });
  const game = new Game(page);
  game.context = context;
  game.cdp = await page.createCDPSession();
  await game.load(() => page.goto(served.url));
  return game;
}

const vibrations = (game) => game.page.evaluate(() => window.boxpackVibrations.length);
const shown = (dump, row) => dump.nodes[`${card}/${row}/State`].components.Text.text;

// Takes the shown box and lets it go where it was: a pick-up, and a drop that costs nothing.
async function pickUp(game) {
  const box = (await game.dump()).nodes[stack].components.SliderObject.currentObject;
  const at = await game.screenPoint(box);
  await game.touch('touchStart', [at]);
  await game.frames(10);
  await game.touch('touchEnd', []);
  await game.frames(40);
}

test('the settings are kept across a reload, and haptics off stops the vibrations', async () => {
  const game = await openRecording();
  try {
    await tapToPlay(game);
    await pickUp(game);
    assert.ok(await vibrations(game) > 0, 'a pick-up vibrates while haptics are on');

    await openSettings(game);
    let dump = await game.dump();
    for (const {row, first} of rows) assert.equal(shown(dump, row), first, row);
    for (const {row, key, pressed} of rows) {
      await game.tapNode(`${card}/${row}`);
      dump = await game.until((d) => d.store[key] === pressed, `${row} pressed`, 5);
      assert.notEqual(shown(dump, row), rows.find((r) => r.row === row).first, row);
    }
    await game.tapNode(`${card}/Done`);
    await game.until((d) => !d.nodes['Level/HUD/Settings'].activeInHierarchy, 'the panel to close', 5);

    await game.reload();
    dump = await game.dump();
    for (const {key, pressed} of rows) assert.equal(dump.store[key], pressed, key);
    await tapToPlay(game);
    const before = await vibrations(game);
    await pickUp(game);
    assert.equal(await vibrations(game), before, 'no vibration with haptics off');
    await openSettings(game);
    dump = await game.dump();
    for (const {row, first} of rows) assert.notEqual(shown(dump, row), first, `${row} after the reload`);
    assert.deepEqual(game.faults, []);
  } finally {
    await game.context.close();
  }
});
