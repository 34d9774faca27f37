// The page around the game (web/index.html, page-pre.js, sw.js, site.mjs): the splash's
// progress, the manifest and its icons, the install button, the screen kept awake, lasting
// storage, and the level scenes fetched as play reaches them: shown while late, retried after
// a failure, kept for offline play, and all of them in the single file.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {serve} from '../../web/serve.mjs';
import {countOf, firstFrame, freshPage, Game, holder, kWebSite as site, launch, tapToPlay} from './page.mjs';
import {readPng} from './png.mjs';

const stack = 'Level/Conveyor/Pivot/Stack 2x2';

let browser, server, url;
before(async () => {
  ({server, url} = await serve(site));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Stores `level` as the player's level, as the game would.
function writeLevel(game, level) {
  return game.page.evaluate(async (n) => {
    FS.writeFile('/data/progress.json', JSON.stringify({Level: n}));
    Module.boxpackStorage.flush();
    await Module.boxpackStorage.flushed();
  }, level);
}

// The same, and the page reloaded into it.
async function storeLevel(game, level) {
  await writeLevel(game, level);
  await game.page.reload();
  await firstFrame(game.page);
}

// The scene the game has loaded, once it is a level's.
function levelShown(game, name) {
  return game.until((d) => d.scene.name === name && d.nodes['Level/Holder'], `${name} to show`, 30);
}

// What the page says of a level that is late or could not come: on the splash while it shows
// (a returning player's first level), else on a card over the game.
function waitMessage(page) {
  return page.evaluate(() => document.getElementById(
      document.getElementById('splash').hidden ? 'wait-text' : 'status').textContent);
}

// Whether the retry button shows, large enough for a finger.
function retryShown(page) {
  return page.waitForFunction(() => {
    const retry = document.getElementById('retry');
    return !retry.hidden && retry.offsetHeight >= 48;
  }, {timeout: 10000});
}

// Files the page's fetches asked for (the requests' paths with their query), as they go.
function requests(page) {
  const asked = [];
  page.on('request', (r) => asked.push(new URL(r.url()).pathname.slice(1) + new URL(r.url()).search));
  return asked;
}

describe('the page around the game', {concurrency: false}, () => {
  test('the manifest names the game, with icons for any shape and for masks', () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'BoxPack');
    assert.equal(manifest.short_name, 'BoxPack');
    for (const size of [192, 512]) {
      for (const purpose of ['any', 'maskable']) {
        const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}` && i.purpose === purpose);
        assert.ok(icon, `a ${purpose} icon of ${size} px`);
        const picture = readPng(fs.readFileSync(path.join(site, icon.src)));
        picture.data = picture.pixels;
        assert.equal(picture.width, size);
        const pixel = (x, y) => [...picture.data.subarray((y * size + x) * 4, (y * size + x) * 4 + 4)];
        const backdrop = pixel(1, 1);
        if (purpose === 'maskable') {
          // Opaque to the edge, and nothing but the backdrop outside the safe zone's circle.
          let outside = 0;
          for (let y = 0; y < size; ++y) {
            for (let x = 0; x < size; ++x) {
              const p = pixel(x, y);
              assert.equal(p[3], 255, `opaque at ${x}, ${y}`);
              if (Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) > 0.4 * size &&
                  p.some((c, i) => Math.abs(c - backdrop[i]) > 2))
                ++outside;
            }
          }
          assert.equal(outside, 0, `${icon.src}: the picture lies inside the safe zone`);
        } else {
          assert.equal(backdrop[3], 0, `${icon.src}: its corners are left clear`);
          assert.equal(pixel(size / 2, size / 2)[3], 255);
        }
      }
    }
    // The page's title and splash write the name the same way.
    const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    assert.match(page, /<title>BoxPack<\/title>/);
    assert.match(page, /<h1>BoxPack<\/h1>/);
  });

  test('the splash counts the module\'s bytes, then the assets\', to 100 %', async () => {
    const {context, page} = await freshPage(browser);
    try {
      // The assets held back until the module is in: the splash then shows the module's share.
      await page.setRequestInterception(true);
      const held = [];
      page.on('request', (r) => (r.url().endsWith('/boxpack.data') ? held.push(r) : r.continue()));
      const shares = [];
      await page.exposeFunction('noteShare', (v) => shares.push(Number(v)));
      await page.evaluateOnNewDocument(() => {
        new MutationObserver((changes) => {
          for (const c of changes) window.noteShare(c.target.getAttribute('aria-valuenow'));
        }).observe(document, {subtree: true, attributeFilter: ['aria-valuenow']});
      });
      await page.goto(url);
      const sizes = {wasm: fs.statSync(path.join(site, 'boxpack.wasm')).size,
        data: fs.statSync(path.join(site, 'boxpack.data')).size};
      const moduleShare = Math.floor(100 * sizes.wasm / (sizes.wasm + sizes.data));
      await page.waitForFunction((v) => document.getElementById('progress')
          .getAttribute('aria-valuenow') === String(v), {timeout: 20000}, moduleShare);
      assert.match(await page.$eval('#status', (e) => e.textContent), new RegExp(`${moduleShare} %`));
      assert.ok(held.length > 0, 'the assets were asked for');
      held.forEach((r) => r.continue());
      await firstFrame(page);
      assert.equal(shares.at(-1), 100);
      assert.deepEqual(shares, [...shares].sort((a, b) => a - b), 'it only ever grows');
      assert.equal(await page.$eval('#splash', (e) => e.hidden), true, 'gone with the first frame');
    } finally {
      await context.close();
    }
  });

  test('the install button shows only while the browser offers installing', async () => {
    const game = await Game.open(browser, url);
    try {
      const shown = () => game.page.$eval('#install', (e) => !e.hidden && e.offsetHeight >= 48);
      assert.equal(await shown(), false, 'no offer, no button');
      // The browser's offer, as Chromium makes it: the page keeps it and shows the button.
      await game.page.evaluate(() => {
        const offer = new Event('beforeinstallprompt', {cancelable: true});
        offer.prompt = () => { window.prompted = (window.prompted || 0) + 1; };
        offer.userChoice = Promise.resolve({outcome: 'dismissed'});
        window.dispatchEvent(offer);
        window.offerRefused = offer.defaultPrevented;
      });
      assert.equal(await game.page.evaluate(() => window.offerRefused), true,
          'the browser\'s own banner is held back');
      assert.equal(await shown(), true);
      await game.page.click('#install');
      assert.equal(await game.page.evaluate(() => window.prompted), 1);
      await game.page.evaluate(() => window.dispatchEvent(new Event('appinstalled')));
      assert.equal(await shown(), false, 'installed: the button goes');
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
    }
  });

  test('on a phone with a notch the game\'s own widgets keep clear of it', async () => {
    const where = async (insets) => {
      const {context, page} = await freshPage(browser);
      try {
        const cdp = await page.createCDPSession();
        await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets});
        const game = new Game(page);
        await game.load(() => page.goto(url));
        const at = {title: await game.screenPoint('Level/HUD/Gameplay/Level'),
          back: await game.screenPoint('Level/HUD/Gameplay/Back')};
        assert.deepEqual(game.faults, []);
        return at;
      } finally {
        await context.close();
      }
    };
    const plain = await where({top: 0, bottom: 0, left: 0, right: 0});
    const notched = await where({top: 47, bottom: 34, left: 0, right: 0});
    assert.ok(notched.title.y > plain.title.y && notched.title.y > 47, JSON.stringify(notched));
    assert.ok(notched.back.y < plain.back.y && notched.back.y < 844 - 34, JSON.stringify(notched));
  });

  test('the screen is kept awake, taken again when the page shows again; storage is asked to last once there is progress',
      async () => {
        const {context, page} = await freshPage(browser);
        // The browser's locks and storage as a phone's give them, counted.
        await page.evaluateOnNewDocument(() => {
          window.locks = [];
          window.persistAsked = 0;
          Object.defineProperty(navigator, 'wakeLock', {value: {request: (type) => {
            const lock = new EventTarget();
            lock.type = type;
            window.locks.push(lock);
            return Promise.resolve(lock);
          }}});
          navigator.storage.persist = () => Promise.resolve(++window.persistAsked > 0);
        });
        const game = new Game(page);
        game.context = context;
        try {
          await game.load(() => page.goto(url));
          await page.waitForFunction(() => window.locks.length === 1);
          assert.equal(await page.evaluate(() => window.locks[0].type), 'screen');
          // Hidden, the browser lets the lock go; shown again, the page takes another.
          const other = await context.newPage();
          await other.bringToFront();
          await page.waitForFunction(() => document.visibilityState === 'hidden');
          await page.evaluate(() => window.locks[0].dispatchEvent(new Event('release')));
          await page.bringToFront();
          await page.waitForFunction(() => window.locks.length === 2, {timeout: 5000});
          await other.close();
          assert.equal(await page.evaluate(() => window.persistAsked), 0, 'level 1: nothing to keep');
          await storeLevel(game, 2);
          await levelShown(game, 'Level 2');
          assert.equal(await page.evaluate(() => window.persistAsked), 1);
          assert.deepEqual(game.faults, []);
        } finally {
          await context.close();
        }
      });
});

describe('levels fetched as play reaches them', {concurrency: false}, () => {
  test('a first visit has only the first level; a later one comes when played, late but shown, and plays',
      async () => {
        const game = await Game.open(browser, url);
        try {
          const has = (file) => game.page.evaluate((f) => FS.analyzePath(f).exists, file);
          assert.equal(await has('assets/level1.json'), true);
          assert.equal(await has('assets/level10.json'), false, 'not in the first download');
          // Level 2, slow to come: the page says so, and the frames run on meanwhile.
          const asked = requests(game.page);
          // The network as the page meets it, its service worker (which would answer from its cache
          // once it has taken over) left out.
          await game.page.setBypassServiceWorker(true);
          await game.page.setRequestInterception(true);
          let release;
          const slow = new Promise((resolve) => (release = resolve));
          game.page.on('request', (r) => (/level2\.json/.test(r.url()) ? slow.then(() => r.continue()) :
            r.continue()));
          await writeLevel(game, 2);
          await game.page.reload();
          await firstFrame(game.page);
          for (let tries = 0; !/^Loading Level 2…$/.test(await waitMessage(game.page)); ++tries) {
            if (tries === 100) throw new Error(`the page says ${await waitMessage(game.page)}`);
            await game.frames(5);
          }
          const waiting = await game.dump();
          await game.frames(10);
          assert.ok((await game.dump()).time.frames >= waiting.time.frames + 10, 'no stall');
          release();
          await levelShown(game, 'Level 2');
          assert.equal(await game.page.$eval('#splash', (e) => e.hidden), true);
          assert.equal(await game.page.$eval('#wait', (e) => e.hidden), true);
          const build = await game.page.evaluate(() => Module.boxpackBuild);
          assert.ok(asked.includes(`assets/level2.json?v=${build}`), asked.join(' '));
          // It plays: a box placed.
          await tapToPlay(game);
          const start = await game.dump();
          await game.dragBox(stack, -1, 0);
          const placed = await game.until((d) => !holder(d)._selected &&
              holder(d).moveCount !== holder(start).moveCount, 'the drop to settle');
          assert.equal(countOf(placed, stack), countOf(start, stack) - 1);
          assert.deepEqual(game.faults, []);
        } finally {
          await game.close();
        }
      });

  test('a level that cannot come names itself and why, and offers a retry, which loads it',
      async () => {
        const cases = [
          {what: 'no network', refuse: (r) => r.abort('internetdisconnected'),
            message: 'Level 3 could not be loaded: the network cannot be reached.'},
          {what: 'not on the host', refuse: (r) => r.respond({status: 404, body: 'gone'}),
            message: 'Level 3 could not be loaded (HTTP 404).'},
          // A host that answers every path with a page of its own.
          {what: 'a page in its place',
            refuse: (r) => r.respond({status: 200, contentType: 'text/html', body: '<!doctype html>'}),
            message: 'Level 3 could not be loaded (not a scene file).'},
        ];
        for (const c of cases) {
          const game = await Game.open(browser, url);
          try {
            // The network as the page meets it, its service worker left out.
            await game.page.setBypassServiceWorker(true);
            await game.page.setRequestInterception(true);
            let refuse = true;
            game.page.on('request', (r) => (refuse && /level3\.json/.test(r.url()) ? c.refuse(r) :
              r.continue()));
            await storeLevel(game, 3);
            await retryShown(game.page);
            assert.equal(await waitMessage(game.page), c.message, c.what);
            refuse = false;
            await game.page.click('#retry');
            await levelShown(game, 'Level 3');
            assert.equal(await game.page.$eval('#wait', (e) => e.hidden), true);
            // The browser's line for the failed request is what a player's console shows too.
            assert.deepEqual(game.faults.filter((f) => !/Failed to load resource/.test(f)), [], c.what);
          } finally {
            await game.close();
          }
        }
      });

  test('offline after a visit, the levels fetched play from the service worker\'s cache', async () => {
    const own = await serve(site);
    const {context, page} = await freshPage(browser);
    const game = new Game(page);
    game.context = context;
    try {
      await game.load(() => page.goto(own.url));
      // The worker takes the page over, then the levels after the first come ahead, through it.
      await page.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 20000});
      await page.waitForFunction(async () => {
        const names = await caches.keys();
        const cache = await caches.open(names.find((n) => n.startsWith('boxpack-')));
        const kept = (await cache.keys()).map((r) => new URL(r.url).pathname);
        return ['level2', 'level3', 'level4'].every((l) => kept.includes(`/assets/${l}.json`));
      }, {timeout: 20000});
      // The server goes: nothing more can come from the network.
      const closed = new Promise((resolve) => own.server.close(resolve));
      own.server.closeAllConnections();
      await closed;
      await storeLevel(game, 4);
      await levelShown(game, 'Level 4');
      // One never fetched names itself.
      await storeLevel(game, 9);
      await retryShown(page);
      assert.equal(await waitMessage(page), 'Level 9 could not be loaded: the network cannot be reached.');
      assert.deepEqual(game.faults.filter((f) => !/Failed to load resource|net::ERR/.test(f)), []);
    } finally {
      await context.close();
      own.server.close();
    }
  });

  test('the single file holds every level', async () => {
    const game = await Game.open(browser, pathToFileURL(path.join(site, 'boxpack-single.html')).href);
    try {
      const scenes = fs.readdirSync(path.join(site, 'assets'));
      assert.ok(scenes.length > 0);
      for (const scene of scenes)
        assert.ok(await game.page.evaluate((f) => FS.analyzePath(f).exists, `assets/${scene}`), scene);
      await storeLevel(game, 7);
      await levelShown(game, 'Level 7');
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
    }
  });
});
