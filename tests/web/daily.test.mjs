// The daily level in the page, on a date the address fixes (?date=): the start screen's DAILY
// fetches that day's level only when tapped (none is in the first download) and plays it, with
// "Level" and "CurrentLayer" as they were; the calendar shows the month. BOXPACK_DAILY_SHOTS=DIR
// writes the start screen, the calendar and the daily level as pictures at 390 × 844 at density
// 3 and at 844 × 390, to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {freshPage, Game, kPhone, kWebSite, startSite} from './page.mjs';

const kShapes = [
  {name: '390x844x3', viewport: {...kPhone, deviceScaleFactor: 3}},
  {name: '844x390', viewport: {...kPhone, width: 844, height: 390}},
];
const shots = process.env.BOXPACK_DAILY_SHOTS;

let served;
before(async () => (served = await startSite()));
after(() => served?.close());

async function shot(game, name) {
  if (!shots) return;
  fs.mkdirSync(shots, {recursive: true});
  fs.writeFileSync(path.join(shots, `${name}.png`), await game.screenshot());
}

test('no daily level is in the first download', () => {
  const preloaded = fs.readdirSync(path.join(kWebSite, 'preload/assets'));
  assert.deepEqual(preloaded.filter((f) => f.startsWith('daily-')), []);
  const data = fs.readFileSync(path.join(kWebSite, 'boxpack.data'));
  assert.equal(data.indexOf('"Daily 2027-'), -1, 'no daily scene inside boxpack.data');
  assert.ok(fs.existsSync(path.join(kWebSite, 'assets/daily-2027-01-15.json')), 'served beside it');
});

for (const {name, viewport} of kShapes) {
  test(`DAILY on the start screen fetches and plays the day's level (${name})`, async () => {
    const {context, page} = await freshPage(served.browser, viewport);
    const game = new Game(page);
    game.context = context;
    game.cdp = await page.createCDPSession();
    const asked = [];
    page.on('request', (request) => asked.push(new URL(request.url()).pathname));
    try {
      await game.load(() => page.goto(served.url + '?date=2027-01-15'));
      await game.until((d) => d.nodes['Level/HUD/Start/Daily']?.activeInHierarchy, 'DAILY');
      await shot(game, `start-${name}`);
      assert.deepEqual(asked.filter((p) => p.includes('daily-')), [], 'nothing fetched before DAILY');

      await game.tapNode('Level/HUD/Start/Calendar');
      const open = await game.until((d) => d.nodes['Level/HUD/Calendar']?.activeInHierarchy,
          'the calendar');
      assert.equal(open.nodes['Level/HUD/Calendar/Card/Title'].components.Text.text, 'JANUARY 2027');
      assert.equal(open.nodes['Level/HUD/Calendar/Card/Day 19/Label'].components.Text.text, '15');
      await game.frames(10);
      await shot(game, `calendar-${name}`);
      // The backdrop, beside the card (its centre is under the card's days).
      await game.tap({x: 8, y: 8});
      await game.until((d) => !d.nodes['Level/HUD/Calendar']?.activeInHierarchy, 'it to close');

      // The calendar's closing press started play: a fresh start screen for DAILY.
      await game.reload();
      await game.until((d) => d.nodes['Level/HUD/Start/Daily']?.activeInHierarchy, 'DAILY again');
      await game.tapNode('Level/HUD/Start/Daily');
      // The scene is there on its load, its label once its level manager has started.
      const daily = await game.until((d) => d.scene.name === 'Daily 2027-01-15' &&
          d.nodes['Level/HUD/Gameplay/Level'].components.Text.text === 'DAILY 2027-01-15',
      'the daily level');
      assert.ok(asked.some((p) => p.endsWith('/assets/daily-2027-01-15.json')), asked.join(' '));
      assert.equal(daily.nodes['Level/HUD/Gameplay/Level'].components.Text.text, 'DAILY 2027-01-15');
      assert.equal(daily.store.Level, undefined, 'Level untouched');
      assert.equal(daily.store.CurrentLayer, undefined, 'CurrentLayer untouched');
      const started = daily.analytics.filter((e) => e.kind === 'level_started').at(-1);
      assert.equal(started.level, 0);
      assert.equal(started.scene, 'Daily 2027-01-15');
      await game.seconds(0.5);
      await shot(game, `daily-${name}`);
      assert.deepEqual(game.faults, []);
    } finally {
      await context.close();
    }
  });
}
