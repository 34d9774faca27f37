// The success screen's SHARE button in the web build: the result's line goes to the browser's
// share sheet (navigator.share, stubbed in the page and recorded) where there is one, a sheet
// the player closes being no error; without one it goes to the clipboard and the screen says
// "Copied". Pictures of the screen with SHARE and the note at 390 x 844 (density 3) and 844 x
// 390 are written beside the build (share-*.png) for a look.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {freshPage, Game, playLayerToSuccess, startSite, tapToPlay} from './page.mjs';

const stack = 'Level/Conveyor/Pivot/Stack 2x2';
const share = 'Level/HUD/Success Screen/Share';
const note = 'Level/HUD/Success Screen/Share Note';
const line = /^boxpack level 1: passed in [0-9]+ of [0-9]+ moves?, [0-3] of 3 stars$/;

let served;
before(async () => (served = await startSite()));
after(() => served?.close());

// A first visit at `viewport` whose page records what is handed to the share sheet (when
// `sheet`; it answers as window.boxpackShareAnswer says: 'abort' is the player closing it) and
// to the clipboard, played through level 1's layer to the success screen.
async function openAtSuccess(viewport, sheet) {
  const {context, page} = await freshPage(served.browser, viewport);
  await context.overridePermissions(served.url, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
  await page.evaluateOnNewDocument((withSheet) => {
    window.boxpackShares = [];
    window.boxpackCopies = [];
    if (withSheet) {
      Object.defineProperty(Navigator.prototype, 'share', {
        configurable: true,
        value(data) {
          window.boxpackShares.push(data);
          return window.boxpackShareAnswer === 'abort' ?
            Promise.reject(new DOMException('closed', 'AbortError')) : Promise.resolve();
        },
      });
    } else {
      delete Navigator.prototype.share;
    }
    const clipboard = navigator.clipboard;
    if (clipboard) {
      const write = clipboard.writeText.bind(clipboard);
      clipboard.writeText = (text) => {
        window.boxpackCopies.push(text);
        return write(text);
      };
    }
  }, sheet);
  const game = new Game(page);
  game.context = context;
  game.cdp = await page.createCDPSession();
  await game.load(() => page.goto(served.url));
  await tapToPlay(game);
  await playLayerToSuccess(game, stack, [-1, 1]);
  // Pressable once the coin flight has filled the stars.
  await game.until((d) => d.nodes[share]?.activeInHierarchy &&
      d.nodes[share].components.Button.interactable, 'the SHARE button', 30);
  return game;
}

const recorded = (game) => game.page.evaluate(() => ({
  shares: window.boxpackShares, copies: window.boxpackCopies,
}));
const noteShown = (d) => d.nodes[note]?.activeInHierarchy && d.nodes[note].components.Text.text;

async function picture(game, name) {
  fs.writeFileSync(path.join(served.site, name), await game.screenshot());
}

test('the share sheet gets the line; closing it is no error; without it, Copied', async () => {
  const game = await openAtSuccess({width: 390, height: 844, deviceScaleFactor: 3,
    isMobile: true, hasTouch: true}, true);
  try {
    await game.tapNode(share);
    await game.frames(10);
    let seen = await recorded(game);
    assert.equal(seen.shares.length, 1);
    assert.match(seen.shares[0].text, line);
    assert.deepEqual(seen.copies, [], 'nothing copied when the sheet took it');
    assert.ok(!noteShown(await game.dump()), 'no note when the sheet took it');

    await game.page.evaluate(() => (window.boxpackShareAnswer = 'abort'));
    await game.tapNode(share);
    await game.frames(10);
    seen = await recorded(game);
    assert.equal(seen.shares.length, 2);
    assert.deepEqual(seen.copies, [], 'a closed sheet copies nothing');
    assert.ok(!noteShown(await game.dump()), 'a closed sheet says nothing');

    await game.page.evaluate(() => delete Navigator.prototype.share);
    await game.tapNode(share);
    const d = await game.until((x) => noteShown(x) === 'Copied', 'Copied', 5);
    seen = await recorded(game);
    assert.equal(seen.copies.length, 1);
    assert.equal(seen.copies[0], seen.shares[0].text);
    const events = d.analytics.map((e) => e.name).filter((n) => n?.startsWith('Share_'));
    assert.deepEqual(events, ['Share_Level1_Shared', 'Share_Level1_Cancelled', 'Share_Level1_Copied']);
    await picture(game, 'share-390x844@3.png');
    assert.deepEqual(game.faults, []);
  } finally {
    await game.close();
  }
});

test('in landscape, without a share sheet, the line goes to the clipboard and Copied shows',
    async () => {
      const game = await openAtSuccess({width: 844, height: 390, deviceScaleFactor: 1,
        isMobile: true, hasTouch: true, isLandscape: true}, false);
      try {
            await picture(game, 'share-844x390.png');
        await game.tapNode(share);
        await game.until((x) => noteShown(x) === 'Copied', 'Copied', 5);
        const seen = await recorded(game);
        assert.equal(seen.copies.length, 1);
        assert.match(seen.copies[0], line);
        const pasted = await game.page.evaluate(() => navigator.clipboard.readText().catch(() => null));
        if (pasted !== null) assert.equal(pasted, seen.copies[0]);
        await picture(game, 'share-844x390-copied.png');
        assert.deepEqual(game.faults, []);
      } finally {
        await game.close();
      }
    });
