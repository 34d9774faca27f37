// The page's life beyond plain play, in headless Chromium: a damaged save in the page's
// storage, the page hidden behind another tab and shown again, and the WebGL context lost and
// restored (docs/web.md).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {Game, holder, kWebSite as site, startSite, tapToPlay} from './page.mjs';
import {mismatchedPixels, readPng} from './png.mjs';

const stack = 'Level/Conveyor/Pivot/Stack 2x2';
const kStore = '/data/progress.json';

let served, browser, url;
before(async () => ({browser, url} = served = await startSite()));
after(() => served?.close());

// The page's console from now on.
function listen(game) {
  const lines = [];
  game.page.on('console', (message) => lines.push(message.text()));
  return lines;
}

// What the page's file system holds at `file` (null: no such file), and every write so far
// stored in IndexedDB.
function readFile(game, file) {
  return game.page.evaluate(async (f) => {
    await Module.boxpackStorage.flushed();
    return FS.analyzePath(f).exists ? FS.readFile(f, {encoding: 'utf8'}) : null;
  }, file);
}

// The file once `test` holds for its text (null while there is none), a few frames apart: the
// game queues a visit's level start only once the level has started, after its first frame.
async function readFileUntil(game, file, test, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const text = await readFile(game, file);
    if (test(text)) return text;
    if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what}: ${JSON.stringify(text)}`);
    await game.frames(2);
  }
}

function assertFaultsOnly(game, expected) {
  assert.deepEqual(game.faults.filter((f) => !expected.some((e) => f.includes(e))), []);
}

describe('a damaged save', {concurrency: false}, () => {
  // A write cut off in the middle, as a crash on a file system without atomic renames leaves
  // it: progress the player had, unreadable.
  const damaged = '{"CurrentLayer": 1, "Gold": 55, "Level": 3, "Us';
  let game;
  before(async () => {
    game = await Game.open(browser, url);
  });
  after(() => game?.close());

  test('is reported, kept aside, and the game starts from defaults', async () => {
    await game.page.evaluate(async (file, text) => {
      FS.writeFile(file, text);
      Module.boxpackStorage.flush();
      await Module.boxpackStorage.flushed();
    }, kStore, damaged);
    const console = listen(game);
    await game.reload();
    const report = console.find((line) => line.includes(`${kStore} is unreadable`));
    assert.ok(report, `the console names the file: ${JSON.stringify(console)}`);
    assert.match(report, new RegExp(`kept it as ${kStore}\\.corrupt-1 and starting from defaults`));

    const dump = await game.dump();
    assert.equal(dump.store.Gold ?? 0, 0, 'no gold from the damaged file');
    assert.equal(dump.store.Level ?? 1, 1);
    assert.equal(dump.store.CurrentLayer ?? 0, 0);
    assert.equal(dump.scene.name, 'Level 1');
    assert.equal(await readFile(game, kStore + '.corrupt-1'), damaged, 'kept aside as it was');
    // The game goes on.
    await tapToPlay(game);
    assertFaultsOnly(game, [`${kStore} is unreadable`]);
  });

  test('the copy kept aside stays across reloads, and is not reported again', async () => {
    const console = listen(game);
    await game.reload();
    assert.equal(await readFile(game, kStore + '.corrupt-1'), damaged);
    assert.equal(await readFile(game, kStore + '.corrupt-2'), null);
    assert.deepEqual(console.filter((line) => line.includes('unreadable')), []);
    const stored = JSON.parse(await readFile(game, kStore) ?? '{}');
    assert.equal(stored.Gold ?? 0, 0);
  });
});

test('a queue of analytics cut off mid-line loses the line only, as natively', async () => {
  const game = await Game.open(browser, url);
  const queue = '/data/analytics.jsonl';
  try {
    const whole = await readFileUntil(game, queue, (text) => /level_started/.test(text ?? ''),
        'the level start to be queued');
    const torn = '{"id": "a9", "seq": 99, "ev';
    await game.page.evaluate(async (file, text) => {
      FS.writeFile(file, text);
      Module.boxpackStorage.flush();
      await Module.boxpackStorage.flushed();
    }, queue, whole + torn);
    const console = listen(game);
    await game.reload();
    const report = console.find((line) => line.includes(`${queue}: line`));
    assert.match(report ?? '', /is incomplete \(27 bytes cut off by a crash while writing\); removed it/,
        JSON.stringify(console));
    const after = await readFileUntil(game, queue, (text) => (text ?? '').length > whole.length,
        'this visit\'s events to follow');
    assert.ok(after.startsWith(whole), 'the whole lines stay');
    assert.ok(!after.includes(torn), 'the cut-off line is gone');
    await game.reload();
    assert.ok((await readFile(game, queue)).startsWith(after), 'kept across a reload');
    assertFaultsOnly(game, [`${queue}: line`]);
  } finally {
    await game.close();
  }
});

describe('a hidden page', {concurrency: false}, () => {
  let game, other;
  before(async () => {
    game = await Game.open(browser, url);
    await tapToPlay(game);
    await game.page.waitForFunction(() => Module.boxpackAudio.context?.state === 'running',
        {timeout: 5000});
  });
  after(async () => {
    await other?.close();
    await game?.close();
  });

  test('runs no frame and suspends the sound; shown again it goes on where it was', async () => {
    // A box held by a finger that stays down while the page is away.
    const box = await game.screenPoint((await game.dump()).nodes[stack].components.SliderObject.currentObject);
    await game.touch('touchStart', [box]);
    await game.until((d) => holder(d)._selected, 'the box to be held', 5);
    const held = holder(await game.dump())._selected;

    // Another tab in front hides this one, as a player switching tabs does.
    other = await game.context.newPage();
    await other.bringToFront();
    await game.page.waitForFunction(() => document.visibilityState === 'hidden', {timeout: 5000});
    await game.page.waitForFunction(() => Module.boxpackAudio.context.state === 'suspended',
        {timeout: 5000});
    const hidden = await game.dump();
    await game.seconds(2);
    const later = await game.dump();
    assert.equal(later.time.frames, hidden.time.frames, 'no frame ran while hidden');
    assert.equal(later.time.seconds, hidden.time.seconds);

    // The first frame after showing again, seen by a callback asked for after the game's own.
    const first = game.page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('visibilitychange', () => {
        requestAnimationFrame(() => resolve(Module.boxpack.dump()));
      }, {once: true});
    }));
    await game.page.bringToFront();
    const shown = await first;
    assert.equal(shown.time.frames, hidden.time.frames + 1, 'one frame, not two');
    assert.ok(Math.abs(shown.time.seconds - hidden.time.seconds - 1 / 60) < 1e-4,
        `the first frame steps one frame's time: ${shown.time.seconds - hidden.time.seconds} s`);
    await game.page.waitForFunction(() => Module.boxpackAudio.context.state === 'running',
        {timeout: 5000});
    for (const key of ['buildIndex', 'name']) assert.equal(shown.scene[key], hidden.scene[key]);
    assert.deepEqual(shown.store, hidden.store);
    assert.equal(holder(shown)._selected, held, 'the box is still held');
    assert.equal(holder(shown).moveCount, holder(hidden).moveCount);

    // Frames run again, one per animation frame.
    const counted = await game.page.evaluate(() => new Promise((resolve) => {
      const from = Module.boxpack.dump().time.frames;
      let left = 10;
      const step = () => (--left > 0 ? requestAnimationFrame(step) :
          resolve(Module.boxpack.dump().time.frames - from));
      requestAnimationFrame(step);
    }));
    assert.equal(counted, 10, 'frames in 10 animation frames');
    await game.touch('touchEnd', []);
    await game.until((d) => !holder(d)._selected, 'the box to be let go', 5);
    assertFaultsOnly(game, []);
  });
});

describe('a lost WebGL context', {concurrency: false}, () => {
  const lose = (game) => game.page.evaluate(() => {
    const gl = Module.canvas.getContext('webgl2');
    window.boxpackLoseContext = gl.getExtension('WEBGL_lose_context');
    return new Promise((resolve) => {
      Module.canvas.addEventListener('webglcontextlost', () => resolve(gl.isContextLost()), {once: true});
      window.boxpackLoseContext.loseContext();
    });
  });
  const restore = (game) => game.page.evaluate(() => new Promise((resolve) => {
    Module.canvas.addEventListener('webglcontextrestored', () => resolve(), {once: true});
    window.boxpackLoseContext.restoreContext();
  }));

  test('is restored: the same picture, and the game as it was', async () => {
    // The picture test's view: 90 frames of 1/60 s, then still.
    const game = await Game.open(browser, url + '?frames=90');
    try {
      await game.until((d) => d.time.frames >= 90, '90 frames');
      await game.frames(2);
      const shot = await game.screenshot();
      const state = await game.dump();
      assert.equal(await lose(game), true, 'the context is lost');
      await game.frames(5);
      await restore(game);
      await game.frames(3);
      const again = await game.screenshot();
      const a = readPng(shot), b = readPng(again);
      const mismatched = mismatchedPixels(a, b);
      if (mismatched > 0) fs.writeFileSync(path.join(site, 'restored-actual.png'), again);
      assert.equal(mismatched, 0,
          `${mismatched} pixels differ after the restore; the picture is in ${site}/restored-actual.png`);
      assert.deepEqual(await game.dump(), state, 'the game is as it was');
      assertFaultsOnly(game, []);
    } finally {
      await game.close();
    }
  });

  test('in play: the game goes on while the context is away, and is drawn again after', async () => {
    const game = await Game.open(browser, url);
    try {
      await tapToPlay(game);
      const before = await game.dump();
      assert.equal(await lose(game), true);
      await game.frames(10);
      const during = await game.dump();
      assert.ok(during.time.frames > before.time.frames, 'frames run while the context is lost');
      await restore(game);
      await game.dragBox(stack, -1, 0);
      await game.until((d) => !holder(d)._selected && holder(d).moveCount === holder(before).moveCount - 1,
          'the box to be placed after the restore');
      // Drawn again: the live picture is close to one of the same moment from a page that
      // never lost its context would be, which a blank or half-drawn canvas is not.
      const shot = readPng(await game.screenshot());
      const background = shot.pixels.subarray(0, 4);
      let differ = 0;
      for (let i = 0; i < shot.width * shot.height; ++i)
        if (Math.abs(shot.pixels[i * 4] - background[0]) + Math.abs(shot.pixels[i * 4 + 1] - background[1]) +
            Math.abs(shot.pixels[i * 4 + 2] - background[2]) > 30) ++differ;
      assert.ok(differ > shot.width * shot.height * 0.2, `only ${differ} pixels show anything`);
      assertFaultsOnly(game, []);
    } finally {
      await game.close();
    }
  });
});
