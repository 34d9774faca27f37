// The shipped web build in the other engines phones have, beside the Chromium tests: Gecko
// (firefox-esr over WebDriver BiDi) and WebKit (WebKitGTK's MiniBrowser over WebDriver), each
// on an X display of this file's own (engines.mjs). In each: the first frame, a box dragged
// into the container, progress kept across a reload, the single file loading from a file, and
// no error on the page's console. A missing browser fails its tests with what to install.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {launchGecko, openGecko, openWebKit, startXvfb, temporaryFolder, WebKitSession,
  withRecorder} from './engines.mjs';
import {countOf, holder, kWebSite as site, playLayerToSuccess, tapToPlay} from './page.mjs';
import {serve} from '../../web/serve.mjs';

const stack = 'Level/Conveyor/Pivot/Stack 2x2';

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(() => xvfb?.close());

// The page plays with game time running 0.2 s a frame (its ?dt=), so that the finale's
// seconds of waiting pass in a few frames of a software-drawn page; the timings themselves are
// the native tests' and the Chromium tests' to check.
const kQuick = '?dt=0.2';

// The same play in each engine. `open(which)` gives the game in the engine's window, 'page'
// (served, and so with the same storage each time) or 'single' (the single file, from a file);
// `faults(game)` what it has seen, and closes it.
function smoke(open, faults) {
  let game;
  const seen = [];
  after(async () => {
    if (game) seen.push(...await faults(game));
  });

  test('the first frame is drawn', async () => {
    game = await open('page');
    const at = await game.page.evaluate(() => window.boxpackFirstFrame);
    assert.ok(at > 0, 'the page reports its first frame');
  });

  test('a box dragged from its stack into the container is placed', async () => {
    await tapToPlay(game);
    const before = await game.dump();
    await game.dragBox(stack, -1, 0);
    const now = await game.until((d) => !holder(d)._selected &&
        holder(d).moveCount !== holder(before).moveCount, 'the drop to settle');
    assert.equal(holder(now).moveCount, holder(before).moveCount - 1);
    assert.equal(holder(now).myObjects.length, 1);
  });

  test('the level played to a pass is kept across a reload', async () => {
    // The first box stands at x = -1: the second fills the layer.
    const passed = await playLayerToSuccess(game, stack, [1]);
    const level = passed.store.Level ?? 1;
    await game.tapNode('Level/HUD/Success Screen/Next');
    const next = await game.until((d) => (d.store.Level ?? 1) !== level, 'the next level', 30);
    await game.reload();
    const after = (await game.dump()).store;
    for (const key of ['Level', 'Gold', 'CurrentLayer']) assert.equal(after[key], next.store[key], key);
  });

  // Its input and play are the page's own; what differs is how it loads (everything inlined
  // and unpacked by the page, from a file: no server, no service worker).
  test('the single file loads from a file and shows level 1', async () => {
    seen.push(...await faults(game));
    game = await open('single');
    assert.equal((await game.dump()).scene.name, 'Level 1');
    await game.until((d) => countOf(d, stack) > 0, 'a stack to take from');
  });

  test('the page shows no error', async () => {
    seen.push(...await faults(game));
    game = null;
    assert.deepEqual(seen, []);
  });
}

describe('Gecko (Firefox)', {concurrency: false}, () => {
  let browser, server, url;
  before(async () => {
    ({server, url} = await serve(site, 0));
    browser = await launchGecko(xvfb.display);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });
  smoke(async (which) => which === 'page' ? openGecko(browser, url + kQuick) :
    openGecko(browser, pathToFileURL(path.join(site, 'boxpack-single.html')).href),
  async (game) => {
    const faults = [...game.faults];
    await game.close();
    return faults;
  });
});

describe('WebKit (WebKitGTK)', {concurrency: false}, () => {
  let session, server, url, folder;
  before(async () => {
    folder = temporaryFolder();
    const page = withRecorder(path.join(site, 'index.html'), folder);
    withRecorder(path.join(site, 'boxpack-single.html'), folder);
    ({server, url} = await serve(site, 0, {'/index.html': page}));
    session = await WebKitSession.start(xvfb.display);
  });
  after(async () => {
    await session?.close();
    server?.close();
    if (folder) fs.rmSync(folder, {recursive: true, force: true});
  });
  smoke(async (which) => openWebKit(session, which === 'page' ? url + kQuick :
    pathToFileURL(path.join(folder, 'boxpack-single.html')).href),
  async (game) => [...await game.takeFaults()]);
});
