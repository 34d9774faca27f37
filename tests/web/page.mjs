// Drives the game's page in headless Chromium (Debian's package) through puppeteer-core: the
// web build served on localhost, a phone-sized viewport with touch, fingers through the DevTools
// protocol's touch events, the game inspected through `Module.boxpack` (docs/web.md). The
// browser tests (tests/web) and the measurements (bench/web) all set up through this file.
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

import {serve} from '../../web/serve.mjs';

export const kPhone = {width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true};

// The repository's root, and the web build's folder (BOXPACK_WEB_DIR, or build/web).
export const kRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const kWebSite = process.env.BOXPACK_WEB_DIR || path.join(kRoot, 'build/web');

// Lines the game writes to its log in ordinary play (as the native tests, and the coin
// flight's waits, in seconds).
function isDiagnostic(line) {
  return line === 'NoCollision' || line.startsWith('CollisionWith_') || line === 'aDDgOLD' ||
      line.startsWith('Stop') || line === 'OpenNewLevel' || /^[0-9]+(\.[0-9]+)?$/.test(line);
}

// `extra`: more of Chromium's switches.
export async function launch(extra = []) {
  const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=user-gesture-required', ...extra];
  // Chromium's sandbox cannot start as root; as anyone else it stays on.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.BOXPACK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
}

// The web build served on 127.0.0.1 (a free port) and a browser to visit it: {site, server,
// url, browser, close()}. `site`: the folder served; `files`: more files to serve, as serve()
// takes them; `args`: more of Chromium's switches. close() stops both.
export async function startSite({site = kWebSite, files = {}, args = []} = {}) {
  const {server, url} = await serve(site, 0, files);
  let browser;
  try {
    browser = await launch(args);
  } catch (error) {
    server.close();
    throw error;
  }
  return {
    site, server, url, browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// A page in a browser context of its own (no cache, no storage, no service worker: a first
// visit) with the given viewport. Close the context when done: {context, page}.
export async function freshPage(browser, viewport = kPhone) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  return {context, page};
}

// Waits for the game's first frame on `page`: then Module.boxpack answers.
export function firstFrame(page) {
  return page.waitForFunction('window.boxpackFirstFrame && Module.boxpack', {timeout: 30000});
}

export class Game {
  constructor(page) {
    this.page = page;
    this.faults = [];  // console errors, page errors, and log lines that are not diagnostics
    page.on('console', (message) => {
      const text = message.text();
      if (message.type() === 'error') this.faults.push('console error: ' + text);
      else if (message.type() === 'log' && !isDiagnostic(text) && !text.startsWith('boxpack'))
        this.faults.push('log: ' + text);
    });
    page.on('pageerror', (error) => this.faults.push('page error: ' + error.message));
  }

  // A page of its own, with storage of its own: a first visit.
  static async open(browser, url, viewport = kPhone) {
    const {context, page} = await freshPage(browser, viewport);
    const game = new Game(page);
    game.context = context;
    game.cdp = await page.createCDPSession();
    await game.load(() => page.goto(url));
    return game;
  }

  async load(navigate) {
    await navigate();
    await firstFrame(this.page);
  }

  close() {
    return this.context.close();
  }

  reload() {
    return this.load(() => this.page.reload());
  }

  // Waits for `n` of the page's animation frames.
  frames(n) {
    return this.page.evaluate((count) => new Promise((resolve) => {
      let left = count;
      const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }), n);
  }

  seconds(s) {
    return new Promise((resolve) => setTimeout(resolve, s * 1000));
  }

  dump() {
    return this.page.evaluate(() => Module.boxpack.dump());
  }

  async screenPoint(path) {
    const at = await this.page.evaluate((p) => Module.boxpack.screenPoint(p), path);
    if (!at) throw new Error(`no node '${path}' on the screen`);
    return at;
  }

  async worldPoint(x, y, z) {
    const at = await this.page.evaluate((a, b, c) => Module.boxpack.worldPoint(a, b, c), x, y, z);
    if (!at) throw new Error('no camera');
    return at;
  }

  // Polls the dump until `test(dump)` holds; throws with `what` after `seconds`. The default
  // only catches a page that has stopped: on a loaded machine (the test files run side by side)
  // 90 frames of the largest screen took longer than 20 s.
  async until(test, what, seconds = 120) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const dump = await this.dump();
      if (test(dump)) return dump;
      if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what}`);
      await this.frames(2);
    }
  }

  // Fingers: [{x, y, id}], CSS pixels.
  touch(type, fingers) {
    return this.cdp.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: fingers.map((f) => ({x: f.x, y: f.y, id: f.id ?? 0, radiusX: 4, radiusY: 4, force: 1})),
    });
  }

  async tap(at) {
    await this.touch('touchStart', [at]);
    await this.frames(2);
    await this.touch('touchEnd', []);
    await this.frames(2);
  }

  async tapNode(path) {
    await this.tap(await this.screenPoint(path));
  }

  // Takes the box stack `stack` shows and drags it until it hangs over world (x, z) (steered
  // by where the box goes: the tilted camera puts it apart from the finger), then lets go.
  async dragBox(stack, x, z) {
    // A box coming back to its stack (struck back, undone) takes presses once it is there.
    let dump, finger;
    for (let tries = 0; ; ++tries) {
      dump = await this.dump();
      const box = dump.nodes[stack].components.SliderObject.currentObject;
      finger = await this.screenPoint(box);
      await this.touch('touchStart', [finger]);
      await this.frames(3);
      if (holder(await this.dump())._selected) break;
      await this.touch('touchEnd', []);
      if (tries === 10) throw new Error(`the box of '${stack}' cannot be taken`);
      await this.seconds(0.5);
    }
    const goal = await this.worldPoint(x, 0, z);
    let aim = {...goal};
    for (let round = 0; round < 6; ++round) {
      for (let step = 1; step <= 4; ++step) {
        const at = {x: finger.x + (aim.x - finger.x) * step / 4, y: finger.y + (aim.y - finger.y) * step / 4};
        await this.touch('touchMove', [at]);
        await this.frames(1);
      }
      finger = aim;
      await this.frames(3);
      dump = await this.dump();
      const selected = dump.nodes['Level/Holder'].components.HolderController._selected;
      if (!selected || !dump.nodes[selected]) throw new Error('no box is held');
      const [bx, , bz] = position(dump.nodes[selected]);
      const seen = await this.worldPoint(bx, 0, bz);
      const error = {x: goal.x - seen.x, y: goal.y - seen.y};
      if (Math.hypot(error.x, error.y) < 2) break;
      aim = {x: finger.x + error.x, y: finger.y + error.y};
    }
    await this.touch('touchEnd', []);
    await this.frames(2);
  }

  async screenshot() {
    return this.page.screenshot({type: 'png'});
  }
}

export function position(node) {
  const p = node.position;
  return Array.isArray(p) ? p : [p.x, p.y, p.z];
}

export function countOf(dump, stack) {
  const text = dump.nodes[stack + '/Count']?.components?.Text?.text;
  return text === undefined ? undefined : Number(String(text).replace(/^x/, ''));
}

export function holder(dump) {
  return dump.nodes['Level/Holder'].components.HolderController;
}

// Taps the band that starts the level.
export async function tapToPlay(game) {
  await game.until((d) => d.nodes['Level/HUD/Tap To Play/Band'], 'the tap-to-play band');
  await game.tapNode('Level/HUD/Tap To Play/Band');
  await game.until((d) => !d.nodes['Level/HUD/Tap To Play'], 'the band to go', 5);
}

// Drops a box of `stack` over each world x (z = 0) in turn, taps the pig through and waits for
// the success screen and the coins counted into the gold. Returns the dump then.
export async function playLayerToSuccess(game, stack, xs) {
  for (const x of xs) {
    const moves = holder(await game.dump()).moveCount;
    // A box let go outside the container goes back to its stack without costing a move: then
    // it is taken again.
    for (let tries = 1; ; ++tries) {
      await game.dragBox(stack, x, 0);
      try {
        await game.until((d) => !holder(d)._selected && holder(d).moveCount !== moves,
            `the drop over x = ${x} to settle`, 8);
        break;
      } catch (error) {
        if (tries === 3) throw error;
      }
    }
  }
  return tapPigToSuccess(game);
}

// Once a layer is passed: taps the pig until it bursts and waits for the success screen and
// the coins counted into the gold. Returns the dump then.
export async function tapPigToSuccess(game) {
  const pigOf = (d) => Object.keys(d.nodes).find((k) => d.nodes[k].components.CoinPig);
  let dump = await game.until((d) => {
    const pig = pigOf(d);
    return pig && d.nodes[pig].components.CoinPig.isActive;
  }, 'the pig to open for taps', 30);
  for (let taps = 0; ; ++taps) {
    const pig = pigOf(dump);
    if (!pig || !dump.nodes[pig].components.CoinPig.isActive) break;
    if (taps >= 300) throw new Error('the pig does not burst');
    await game.tapNode(pig);
    dump = await game.dump();
  }
  await game.until((d) => d.nodes['Level/HUD/Success Screen']?.activeInHierarchy &&
      d.nodes['Level/HUD/Success Screen/Next']?.activeInHierarchy, 'the success screen', 30);
  return game.until((d) => (d.store.Gold ?? 0) > 0, 'the gold to be counted', 30);
}

// Opens the settings panel with the play screen's gear.
export async function openSettings(game) {
  await game.tapNode('Level/HUD/Gameplay/Settings');
  await game.until((d) => d.nodes['Level/HUD/Settings']?.activeInHierarchy, 'the settings panel', 5);
}
