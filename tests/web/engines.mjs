// The page in the other engines phones have: Gecko (Debian's firefox-esr, through puppeteer-core
// over WebDriver BiDi) and WebKit (WebKitGTK's MiniBrowser, through webkit2gtk-driver's
// WebDriver, classic, over HTTP). Both draw WebGL only on an X display: each test file starts
// an Xvfb of its own. `openGecko` and `openWebKit` give a `Game` (page.mjs) whose fingers are
// the engine's own pointer input and whose faults are the page's console errors, page errors
// and log lines that are not diagnostics, as in Chromium.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

import {Game, kPhone} from './page.mjs';

// What each engine needs, and the Debian package that has it (scripts/build-web installs them).
export const kFirefox = process.env.BOXPACK_FIREFOX || '/usr/bin/firefox-esr';
export const kWebKitDriver = process.env.BOXPACK_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const kXvfb = '/usr/bin/Xvfb';

function need(file, what, pkg) {
  if (!fs.existsSync(file))
    throw new Error(`${what} is missing (${file}): install Debian's ${pkg} (scripts/build-web does)`);
}

// WebKitGTK's own small browser, which its WebDriver drives (in the library's folder).
export function miniBrowser() {
  if (process.env.BOXPACK_WEBKIT_BROWSER) return process.env.BOXPACK_WEBKIT_BROWSER;
  for (const dir of ['/usr/lib', '/usr/libexec', ...fs.readdirSync('/usr/lib').filter((d) =>
    d.endsWith('-linux-gnu')).map((d) => path.join('/usr/lib', d))]) {
    const file = path.join(dir, 'webkit2gtk-4.1/MiniBrowser');
    if (fs.existsSync(file)) return file;
  }
  return '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
}

// An X server of its own on a free display: {display, close()}. It stops when this process
// does, however it ends (a test's timeout kills it), and the browsers on it with it.
export async function startXvfb() {
  need(kXvfb, 'Xvfb', 'xvfb');
  const child = spawn('setpriv', ['--pdeathsig', 'TERM', '--', kXvfb, '-displayfd', '3',
    '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    child.on('exit', (code) => reject(new Error(`Xvfb stopped (${code}): ${errors.trim()}`)));
    child.on('error', reject);
  });
  return {
    display,
    close() {
      child.kill();
    },
  };
}

// A console message as puppeteer gives it, for Game's listener.
function message(type, text) {
  return {type: () => type, text: () => text};
}

// --- Gecko ---------------------------------------------------------------------------------

export class GeckoGame extends Game {
  // One finger (the first), a touch as on a phone: the page gets touch events.
  touch(type, fingers) {
    const screen = this.page.touchscreen;
    const at = fingers[0];
    if (type === 'touchStart') return screen.touchStart(at.x, at.y);
    if (type === 'touchMove') return screen.touchMove(at.x, at.y);
    return screen.touchEnd();
  }

  close() {
    return this.page.close();
  }
}

// Firefox on `display` with a profile of its own (a first visit): the puppeteer Browser.
export async function launchGecko(display) {
  need(kFirefox, 'Firefox', 'firefox-esr');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: kFirefox,
    headless: false,  // headless Firefox has no WebGL here
    timeout: 60000,
    env: {...process.env, DISPLAY: display},
    // Touch events, as Firefox has them on a phone (on a desktop only with a touch screen).
    extraPrefsFirefox: {'dom.w3c_touch_events.enabled': 1},
  });
  return browser;
}

// The game at `url` in a new tab of `browser`, the viewport a phone's size.
export async function openGecko(browser, url, viewport = kPhone) {
  const page = await browser.newPage();
  await page.setViewport({width: viewport.width, height: viewport.height});
  const game = new GeckoGame(page);
  await game.load(() => page.goto(url));
  return game;
}

// --- WebKit --------------------------------------------------------------------------------

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

const kCommandSeconds = 60;

// A WebDriver session (classic, W3C) with MiniBrowser: commands as plain HTTP requests.
export class WebKitSession {
  // Starts WebKitWebDriver on a free port and a session in MiniBrowser on `display`.
  static async start(display) {
    need(kWebKitDriver, 'WebKitWebDriver', 'webkit2gtk-driver');
    const binary = miniBrowser();
    need(binary, 'MiniBrowser', 'webkit2gtk-driver (its libwebkit2gtk-4.1-0)');
    // The port was free a moment ago; another program may take it first: then another one.
    let session;
    for (let tries = 1; !session; ++tries) {
      try {
        session = await WebKitSession.listen(display, await freePort());
      } catch (error) {
        if (tries === 3 || !error.stopped) throw error;
      }
    }
    try {
      const created = await session.command('POST', '/session', {
        capabilities: {alwaysMatch: {'webkitgtk:browserOptions': {binary, args: ['--automation']}}},
      });
      session.id = created.sessionId;
      session.version = created.capabilities.browserVersion;
    } catch (error) {
      session.driver.kill();
      throw error;
    }
    return session;
  }

  // WebKitWebDriver on `port`, once it answers.
  static async listen(display, port) {
    const driver = spawn('setpriv', ['--pdeathsig', 'TERM', '--', kWebKitDriver, `--port=${port}`], {
      env: {...process.env, DISPLAY: display},
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let errors = '', exited = null;
    driver.stderr.on('data', (d) => (errors += d));
    driver.on('exit', (code) => (exited = code));
    const session = new WebKitSession(`http://127.0.0.1:${port}`, driver);
    const end = Date.now() + 20000;
    for (;;) {
      if (exited !== null) {
        throw Object.assign(new Error(`WebKitWebDriver stopped (${exited}): ${errors.trim()}`),
            {stopped: true});
      }
      try {
        if ((await fetch(session.base + '/status')).ok) return session;
      } catch {
        // not listening yet
      }
      if (Date.now() > end) {
        driver.kill();
        throw new Error('WebKitWebDriver did not answer in 20 s');
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  constructor(base, driver) {
    this.base = base;
    this.driver = driver;
  }

  // A command's answer; one that takes longer than a minute (a browser hung) is an error.
  async command(method, where, body) {
    const response = await fetch(this.base + where, {
      method,
      headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(kCommandSeconds * 1000),
    }).catch((error) => {
      throw new Error(`WebDriver ${method} ${where}: ${error.message}`);
    });
    const answer = await response.json();
    if (!response.ok) {
      const {error, message} = answer.value ?? {};
      throw new Error(`WebDriver ${method} ${where}: ${error}: ${message}`);
    }
    return answer.value;
  }

  call(method, where, body) {
    return this.command(method, `/session/${this.id}${where}`, body);
  }

  async close() {
    try {
      if (this.id) await this.command('DELETE', `/session/${this.id}`);
    } finally {
      this.driver.kill();
    }
  }
}

// The page's console as WebKit's WebDriver cannot report it: a script run before the page's
// own records console.log and console.error lines, uncaught errors and refused promises.
const kRecorder = `<script>(function () {
  var seen = window.boxpackRecorded = [];
  ['log', 'error'].forEach(function (type) {
    var write = console[type];
    console[type] = function () {
      seen.push({type: type, text: Array.prototype.map.call(arguments, String).join(' ')});
      return write.apply(console, arguments);
    };
  });
  addEventListener('error', function (e) { seen.push({type: 'pageerror', text: e.message}); });
  addEventListener('unhandledrejection', function (e) {
    seen.push({type: 'pageerror', text: String(e.reason && e.reason.message || e.reason)});
  });
})();</script>`;

// A copy of `file` (an HTML page) in `dir` with the recorder first in its head. Returns its path.
export function withRecorder(file, dir) {
  const html = fs.readFileSync(file, 'utf8');
  const charset = html.match(/<meta charset="utf-8">\n?/i);
  if (!charset) throw new Error(`${file} has no <meta charset="utf-8"> to put the recorder after`);
  const at = charset.index + charset[0].length;
  const out = path.join(dir, path.basename(file));
  fs.writeFileSync(out, html.slice(0, at) + kRecorder + '\n' + html.slice(at));
  return out;
}

export function temporaryFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-engines-'));
}

// The part of a puppeteer page the Game uses, over a WebDriver session.
class WebKitPage {
  constructor(session) {
    this.session = session;
    this.listeners = {console: [], pageerror: []};
  }

  on(event, listener) {
    this.listeners[event]?.push(listener);
  }

  // `fn` runs in the page with `args` (JSON values); its value, awaited, comes back.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({value: value === undefined ? null : value}),
              (error) => done({error: String(error && error.stack || error)}));`;
    const answer = await this.session.call('POST', '/execute/async', {script, args});
    if (answer.error !== undefined) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  }

  // Hands what the recorder has seen since the last call to the listeners.
  async takeRecorded() {
    const seen = await this.evaluate(() => (window.boxpackRecorded || []).splice(0));
    for (const {type, text} of seen) {
      if (type === 'pageerror') this.listeners.pageerror.forEach((l) => l(new Error(text)));
      else this.listeners.console.forEach((l) => l(message(type, text)));
    }
  }

  async goto(url) {
    await this.session.call('POST', '/url', {url});
  }

  async reload() {
    await this.takeRecorded();
    await this.session.call('POST', '/refresh', {});
  }

  async waitForFunction(expression, {timeout = 30000} = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(new Function(`return !!(${expression});`))) return;
      if (Date.now() > end) throw new Error(`waited ${timeout / 1000} s for ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // The mouse, pointer 0 (WebKitGTK has no touch events: a touch pointer's actions arrive as
  // the mouse's); its state, down or up, carries from one call to the next.
  pointer(actions) {
    return this.session.call('POST', '/actions', {
      actions: [{type: 'pointer', id: 'finger', parameters: {pointerType: 'mouse'}, actions}],
    });
  }
}

export class WebKitGame extends Game {
  touch(type, fingers) {
    const at = fingers[0];
    const move = () => ({type: 'pointerMove', origin: 'viewport', duration: 0,
      x: Math.round(at.x), y: Math.round(at.y)});
    if (type === 'touchStart') return this.page.pointer([move(), {type: 'pointerDown', button: 0}]);
    if (type === 'touchMove') return this.page.pointer([move()]);
    return this.page.pointer([{type: 'pointerUp', button: 0}]);
  }

  // The faults so far, the recorder's included.
  async takeFaults() {
    await this.page.takeRecorded();
    return this.faults;
  }

}

// The game at `url` in the session's window, as near the phone's size as the window goes.
export async function openWebKit(session, url, viewport = kPhone) {
  await session.call('POST', '/window/rect', {width: viewport.width, height: viewport.height});
  const game = new WebKitGame(new WebKitPage(session));
  await game.load(() => game.page.goto(url));
  return game;
}
