// The shipped web build (build/web) played in headless Chromium on a phone-sized touch screen.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {countOf, Game, holder, kPhone, kRoot as root, kWebSite as site, playLayerToSuccess,
  startSite, tapToPlay} from './page.mjs';
import {kMismatchAllowed, mismatchedPixels, readPng} from './png.mjs';

const stack = 'Level/Conveyor/Pivot/Stack 2x2';

let served, browser, url;
before(async () => ({browser, url} = served = await startSite()));
after(() => served?.close());

// Waits until a drop has come to rest: no box held, the number of moves changed.
function settled(game, moves) {
  return game.until((d) => !holder(d)._selected && holder(d).moveCount !== moves &&
      d.nodes[stack]?.components.SliderObject.currentObject, 'the drop to settle');
}

describe('level 1 played by touch', {concurrency: false}, () => {
  let game;
  const faults = [];
  before(async () => {
    game = await Game.open(browser, url);
  });
  after(() => game?.close());

  test('the tap-to-play band goes on a tap, and the sound starts with it', async () => {
    assert.equal(await game.page.evaluate(() => Module.boxpackAudio.context), null,
        'no sound before a touch');
    await tapToPlay(game);
    await game.page.waitForFunction(() => Module.boxpackAudio.context?.state === 'running',
        {timeout: 5000});
  });

  test('a box dragged from its stack into the container is placed', async () => {
    const before = await game.dump();
    await game.dragBox(stack, -1, 0);
    const now = await settled(game, holder(before).moveCount);
    assert.equal(holder(now).moveCount, holder(before).moveCount - 1);
    assert.equal(countOf(now, stack), countOf(before, stack) - 1);
    assert.equal(holder(now).myObjects.length, 1);
  });

  test('a box dropped on top, over the height limit, is struck back', async () => {
    const before = await game.dump();
    await game.dragBox(stack, -1, 0);
    const now = await settled(game, holder(before).moveCount);
    assert.equal(holder(now).moveCount, holder(before).moveCount - 1, 'the strike costs a move');
    assert.equal(holder(now).myObjects.length, 1, 'nothing more stands in the container');
    assert.equal(countOf(now, stack), countOf(before, stack), 'the box is back on its stack');
  });

  test('the back button undoes the placement', async () => {
    const before = await game.dump();
    await game.until((d) => d.nodes['Level/HUD/Gameplay/Back'].components.Button?.interactable,
        'the back button to be pressable');
    await game.tapNode('Level/HUD/Gameplay/Back');
    const now = await game.until((d) => holder(d).myObjects.length === 0, 'the undo');
    assert.equal(countOf(now, stack), countOf(before, stack) + 1);
  });

  test('the layer played to a pass, the pig tapped through and NEXT shows the next level',
      async () => {
        // From a first visit: the layer is filled with its two boxes.
        faults.push(...game.faults);
        await game.close();
        game = await Game.open(browser, url);
        await tapToPlay(game);
        const start = await playLayerToSuccess(game, stack, [-1, 1]);
        await game.seconds(2);
        const level = start.store.Level ?? 1;
        for (let tries = 0; tries < 40; ++tries) {
          const d = await game.dump();
          if (d.scene.buildIndex !== start.scene.buildIndex || d.scene.name !== start.scene.name ||
              !d.nodes['Level/HUD/Success Screen']?.activeInHierarchy)
            break;
          await game.tapNode('Level/HUD/Success Screen/Next');
          await game.seconds(0.5);
        }
        const next = await game.until((d) => (d.store.Level ?? 1) !== level, 'the next level', 30);
        assert.equal(next.store.Level, level + 1);
      });

  // NEXT has just written the store: the reload follows at once.
  test('a reload keeps Level, Gold and CurrentLayer', async () => {
    const before = (await game.dump()).store;
    for (const key of ['Level', 'Gold', 'CurrentLayer'])
      assert.ok(key in before, `the store holds ${key}: ${JSON.stringify(before)}`);
    await game.reload();
    const after = (await game.dump()).store;
    for (const key of ['Level', 'Gold', 'CurrentLayer']) assert.equal(after[key], before[key], key);
  });

  test('the page shows no error', () => {
    assert.deepEqual([...faults, ...game.faults], []);
  });
});

describe('the screen and the fingers', {concurrency: false}, () => {
  test('two fingers at once do no harm', async () => {
    const game = await Game.open(browser, url);
    try {
      await tapToPlay(game);
      const box = await game.screenPoint((await game.dump()).nodes[stack].components.SliderObject.currentObject);
      const other = {x: 60, y: 300, id: 1};
      await game.touch('touchStart', [{...box, id: 0}]);
      await game.touch('touchStart', [{...box, id: 0}, other]);
      for (let i = 1; i <= 5; ++i) {
        await game.touch('touchMove', [{x: box.x, y: box.y - 20 * i, id: 0}, {x: other.x + 10 * i, y: other.y, id: 1}]);
        await game.frames(1);
      }
      await game.touch('touchEnd', [{x: box.x, y: box.y - 100, id: 0}]);
      await game.touch('touchCancel', []);
      await game.frames(30);
      const d = await game.dump();
      assert.equal(holder(d)._selected, null, 'no box is left held');
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
    }
  });

  test('the page may be zoomed, but a pinch or a drag on the canvas neither zooms nor scrolls it',
      async () => {
    const game = await Game.open(browser, url);
    try {
      const viewport = await game.page.$eval('meta[name=viewport]', (m) => m.content);
      assert.doesNotMatch(viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/);
      const view = () => game.page.evaluate(() => ({
        scale: visualViewport.scale, left: visualViewport.offsetLeft, top: visualViewport.offsetTop,
        scrollX, scrollY,
      }));
      const still = {scale: 1, left: 0, top: 0, scrollX: 0, scrollY: 0};
      assert.deepEqual(await view(), still);
      // Two fingers 40 px apart spread to 320 px, then one finger dragged up and to the side.
      const c = {x: 195, y: 420};
      await game.touch('touchStart', [{x: c.x - 20, y: c.y, id: 0}, {x: c.x + 20, y: c.y, id: 1}]);
      for (let i = 1; i <= 10; ++i) {
        await game.touch('touchMove', [{x: c.x - 20 - 14 * i, y: c.y - 10 * i, id: 0},
          {x: c.x + 20 + 14 * i, y: c.y + 10 * i, id: 1}]);
        await game.frames(1);
      }
      await game.touch('touchEnd', []);
      await game.touch('touchStart', [{x: 100, y: 700, id: 0}]);
      for (let i = 1; i <= 10; ++i) {
        await game.touch('touchMove', [{x: 100 + 20 * i, y: 700 - 50 * i, id: 0}]);
        await game.frames(1);
      }
      await game.touch('touchEnd', []);
      await game.frames(10);
      assert.deepEqual(await view(), still);
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
    }
  });

  test('turning the phone from portrait to landscape follows with the canvas', async () => {
    const phone = {...kPhone, deviceScaleFactor: 2};
    const game = await Game.open(browser, url, phone);
    try {
      const size = () => game.page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
      await game.frames(2);
      assert.deepEqual(await size(), [780, 1688]);
      await game.page.setViewport({...phone, width: 844, height: 390, isLandscape: true});
      await game.frames(4);
      assert.deepEqual(await size(), [1688, 780]);
      await tapToPlay(game);
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
    }
  });

  // Each screen the page is framed for: a phone, the same at density 3, a narrower phone, a
  // tablet and a phone on its side.
  const screens = [
    {file: 'level1.png', viewport: kPhone},
    {file: 'level1-390x844@3.png', viewport: {...kPhone, deviceScaleFactor: 3}},
    {file: 'level1-360x800.png', viewport: {...kPhone, width: 360, height: 800}},
    {file: 'level1-768x1024.png', viewport: {...kPhone, width: 768, height: 1024}},
    {file: 'level1-844x390.png', viewport: {...kPhone, width: 844, height: 390, isLandscape: true}},
  ];
  for (const {file, viewport} of screens) {
    test(`the level in play looks as its reference ${file}`, async () => {
      // 90 frames of 1/60 s, then the picture holds still.
      const game = await Game.open(browser, url + '?frames=90', viewport);
      try {
        await game.until((d) => d.time.frames >= 90, '90 frames');
        await game.frames(2);
        const shot = await game.screenshot();
        const reference = path.join(root, 'tests/web/reference', file);
        if (process.env.BOXPACK_UPDATE_REFERENCE === '1') {
          fs.mkdirSync(path.dirname(reference), {recursive: true});
          fs.writeFileSync(reference, shot);
        }
        const a = readPng(shot), b = readPng(fs.readFileSync(reference));
        assert.equal(a.width, viewport.width * (viewport.deviceScaleFactor ?? 1), 'the picture\'s width');
        const mismatched = mismatchedPixels(a, b);
        const allowed = Math.floor(a.width * a.height * kMismatchAllowed);
        const actual = path.join(site, file.replace('.png', '-actual.png'));
        if (mismatched > allowed) fs.writeFileSync(actual, shot);
        assert.ok(mismatched <= allowed,
            `${mismatched} pixels differ (at most ${allowed}); the picture is in ${actual}`);
        assert.deepEqual(game.faults, []);
      } finally {
        await game.close();
      }
    });
  }
});
