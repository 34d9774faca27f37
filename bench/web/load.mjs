// Where the page's load goes, first visit by first visit, in headless Chromium (SwiftShader):
//   node bench/web/load.mjs [--runs N] [--cold N] [--throttle N] [--site DIR]...
// Each visit is a fresh browser context (no cache, no storage, no service worker); --cold N
// more (3 unless told) are each the first visit of a freshly started browser (its own new
// profile), reported on a line of their own: the browser's first network and GPU process
// start with them. The page
// is watched from outside, through hooks installed before its scripts run: the files' fetches
// (resource timing), the module's compilation, the storage's first read (IndexedDB), the WebGL2
// context, the shaders' compilation and linking (the calls that wait for the GPU process), the
// textures' upload, the first animation frame up to `window.boxpackFirstFrame`, and the moment
// the GPU process has drawn it (the figure the budget holds), and the page's long tasks (over
// 50 ms: what keeps it from answering a touch) until then; --throttle N slows the page's CPU N
// times (DevTools' CPU throttling, standing for a slower phone). Prints each phase's median and
// range (ms from the navigation's start) and the machine's load. Given several sites (two
// builds to compare), their visits take turns, so that a change in the machine's load falls on
// all of them alike.
import os from 'node:os';
import path from 'node:path';

import {firstFrame, freshPage, kWebSite, launch} from '../../tests/web/page.mjs';
import {serve} from '../../web/serve.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', 9));
const throttle = Number(option('--throttle', 1));
const coldRuns = Number(option('--cold', 3));
const sites = process.argv.flatMap((a, i) => (a === '--site' ? [path.resolve(process.argv[i + 1])] : []));
if (sites.length === 0) sites.push(kWebSite);

// Runs in the page before any of its scripts.
function probe() {
  const t = {gl: 0, compile: 0, link: 0, textures: 0, shaders: 0, programs: 0};
  window.boxpackLoad = t;
  t.documentMade = performance.now();
  document.addEventListener('readystatechange', () => { t[document.readyState] ??= performance.now(); });
  t.longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) t.longTasks.push([e.startTime, e.duration]);
  }).observe({type: 'longtask', buffered: true});
  const now = () => performance.now();
  const wrap = (object, name, after) => {
    const original = object[name];
    if (!original) return;
    object[name] = function (...args) {
      const start = now();
      const result = original.apply(this, args);
      after(start, now(), result, args);
      return result;
    };
  };
  for (const name of ['instantiateStreaming', 'instantiate', 'compile', 'compileStreaming']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      t.wasmStart ??= now();
      const promise = original.apply(this, args);
      promise.then(() => { t.wasmReady ??= now(); t.wasmHow ??= name; }, () => {});
      return promise;
    };
  }
  wrap(IDBFactory.prototype, 'open', (start) => { t.storageStart ??= start; });
  let context = null;
  wrap(HTMLCanvasElement.prototype, 'getContext', (start, end, result) => {
    t.contextStart ??= start;
    t.contextEnd ??= end;
    context ??= result;
  });
  const gl = WebGL2RenderingContext.prototype;
  wrap(gl, 'shaderSource', (start) => { t.shadersStart ??= start; });
  // Chromium compiles and links in the GPU process; the status queries wait for it.
  wrap(gl, 'getShaderParameter', (start, end) => { t.compile += end - start; ++t.shaders; });
  wrap(gl, 'getProgramParameter', (start, end) => {
    t.link += end - start;
    ++t.programs;
    t.shadersEnd = end;
  });
  wrap(gl, 'texImage2D', (start, end) => { t.textures += end - start; });
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    return raf.call(window, (time) => {
      const start = now();
      callback(time);
      if (t.firstFrameStart === undefined && window.boxpackFirstFrame) {
        t.firstFrameStart = start;
        t.firstFrameEnd = now();
        // getError waits until the GPU process has done every command before it: the frame
        // is drawn then, whether or not the page waited for it.
        context?.getError();
        t.firstFrameDrawn = now();
      }
    });
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function visit(browser, url) {
  const {context, page} = await freshPage(browser);
  try {
    if (throttle !== 1) {
      const cdp = await page.createCDPSession();
      await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
    }
    await page.evaluateOnNewDocument(probe);
    await page.goto(url);
    await firstFrame(page);
    return await page.evaluate(() => {
      const t = window.boxpackLoad;
      const resource = (name) =>
        performance.getEntriesByType('resource').find((e) => e.name.endsWith('/' + name));
      const nav = performance.getEntriesByType('navigation')[0];
      const end = (name) => resource(name)?.responseEnd;
      return {
        'html received': nav.responseEnd,
        'document made': t.documentMade,
        'html parsed (interactive)': t.interactive,
        'script asked for': resource('boxpack.js')?.fetchStart,
        'script request sent': resource('boxpack.js')?.requestStart,
        'script answer starts': resource('boxpack.js')?.responseStart,
        'script received': end('boxpack.js'),
        'module received': end('boxpack.wasm'),
        'data received': end('boxpack.data'),
        'module compiled': t.wasmReady,
        'storage read starts (main)': t.storageStart,
        'context asked for': t.contextStart,
        'context made': t.contextEnd,
        'shaders given': t.shadersStart,
        'programs linked': t.shadersEnd,
        'first frame starts': t.firstFrameStart,
        'first frame (boxpackFirstFrame)': window.boxpackFirstFrame,
        'first frame ends': t.firstFrameEnd,
        'first frame drawn (GPU done)': t.firstFrameDrawn,
        'in shader compile waits': t.compile,
        'in link waits': t.link,
        'in texture uploads': t.textures,
        'longest task': Math.max(0, ...t.longTasks.map(([, d]) => d)),
        'long tasks over 200 ms': t.longTasks.filter(([, d]) => d > 200).length,
        'long tasks over 50 ms, in all': t.longTasks.reduce((sum, [, d]) => sum + d, 0),
        tasks: t.longTasks.map(([at, d]) => `${d.toFixed(0)} at ${at.toFixed(0)}`).join(', '),
        how: t.wasmHow,
      };
    });
  } finally {
    await context.close();
  }
}

const served = await Promise.all(sites.map((site) => serve(site)));
const visits = sites.map(() => []);
const cold = sites.map(() => []);
const loadBefore = os.loadavg()[0];
try {
  for (let i = 0; i < coldRuns; ++i) {
    // Every other round the other way round: a browser started right after another one closed
    // starts slower.
    const order = sites.map((_, k) => (i % 2 ? sites.length - 1 - k : k));
    for (const k of order) {
      const fresh = await launch();
      try {
        cold[k].push(await visit(fresh, served[k].url));
      } finally {
        await fresh.close();
      }
    }
  }
  const browser = await launch();
  try {
    for (let i = 0; i < runs; ++i)
      for (let k = 0; k < sites.length; ++k) visits[k].push(await visit(browser, served[k].url));
  } finally {
    await browser.close();
  }
} finally {
  for (const {server} of served) server.close();
}
const loadAfter = os.loadavg()[0];

console.log(`${runs} first visits of each site${throttle !== 1 ? `, CPU ${throttle}× slower` : ''}; ` +
    `load average ${loadBefore.toFixed(1)} before, ` +
    `${loadAfter.toFixed(1)} after, ${os.cpus().length} cores`);
sites.forEach((site, k) => {
  const list = visits[k];
  console.log(`${site}: module compiled by WebAssembly.${list[0].how}`);
  for (const key of Object.keys(list[0])) {
    if (key === 'how') continue;
    if (key === 'tasks') {
      list.forEach((v, i) => console.log(`  ${i ? ' '.repeat(34) : 'long tasks (ms, at ms)'.padEnd(34)} ${v.tasks || '-'}`));
      continue;
    }
    const values = list.map((v) => v[key]).filter((v) => typeof v === 'number');
    if (values.length === 0) {
      console.log(`  ${key.padEnd(34)} -`);
      continue;
    }
    console.log(`  ${key.padEnd(34)} median ${median(values).toFixed(0).padStart(5)} ms ` +
        `(${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`);
  }
  const first = list.map((v) => v['first frame drawn (GPU done)']);
  console.log(`  page load to the first frame drawn: median ${median(first).toFixed(0)} ms of ` +
      `${runs} (${first.map((t) => t.toFixed(0)).join(', ')})`);
  if (cold[k].length > 0) {
    const at = (key) => cold[k].map((v) => v[key].toFixed(0)).join(', ');
    const drawn = cold[k].map((v) => v['first frame drawn (GPU done)']);
    console.log(`  first visit of a freshly started browser, to the first frame drawn: median ` +
        `${median(drawn).toFixed(0)} ms of ${drawn.length} (${at('first frame drawn (GPU done)')}); ` +
        `html at ${at('html received')}, its document made at ${at('document made')}, parsed at ` +
        `${at('html parsed (interactive)')}, script asked for at ${at('script asked for')}, its ` +
        `request sent at ${at('script request sent')}, received at ${at('script received')}, module at ` +
        `${at('module received')}, compiled at ${at('module compiled')}`);
  }
});
