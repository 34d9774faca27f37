// The page's frame rate at device pixel ratios 1 and 3, in headless Chromium (SwiftShader):
//   node bench/web/resolution.mjs [--runs N] [--settle S] [--seconds S] [--ratio R]... [--site DIR]...
// Each visit opens level 1 on a 390 × 844 phone at one ratio, lets the frames run `--settle`
// seconds (the resolution governor finds its level), then counts the animation frames of the
// next `--seconds` and reads the canvas's pixels and the 3D scene's scale
// (Module.boxpack.resolution()), and lists every change of those from the first frame on (the
// resolution governor's steps while it settles). The visits take turns between ratios (and sites, to compare
// two builds), so that a change in the machine's load falls on all alike. Prints the median
// frame rate of each, and each ratio's against the first.
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {kPhone, launch} from '../../tests/web/page.mjs';
import {serve} from '../../web/serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const all = (name) => process.argv.flatMap((a, i) => (a === name ? [process.argv[i + 1]] : []));
const runs = Number(option('--runs', 5));
const settle = Number(option('--settle', 8));
const seconds = Number(option('--seconds', 5));
const ratios = all('--ratio').map(Number);
if (ratios.length === 0) ratios.push(1, 3);
const sites = all('--site').map((s) => path.resolve(s));
if (sites.length === 0) sites.push(path.join(root, 'build/web'));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function visit(browser, url, ratio) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({...kPhone, deviceScaleFactor: ratio});
    // Every change of the canvas's pixels or the scene's scale from the first frame on, each
    // with its time since the first frame (the governor's steps).
    await page.evaluateOnNewDocument(() => {
      window.boxpackSteps = [];
      const watch = () => {
        if (window.Module && Module.boxpack && Module.boxpack.resolution && window.boxpackFirstFrame) {
          const r = Module.boxpack.resolution();
          const now = performance.now();
          window.boxpackStepsStart ??= now;
          const last = window.boxpackSteps[window.boxpackSteps.length - 1];
          if (!last || last.width !== r.width || last.height !== r.height || last.scene !== r.scene)
            window.boxpackSteps.push({at: Math.round(now - window.boxpackStepsStart), ...r});
        }
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    await page.goto(url);
    await page.waitForFunction('window.boxpackFirstFrame && Module.boxpack', {timeout: 30000});
    await new Promise((resolve) => setTimeout(resolve, settle * 1000));
    const steps = await page.evaluate(() => window.boxpackSteps);
    return await page.evaluate((ms) => new Promise((resolve) => {
      let frames = 0;
      const start = performance.now();
      const step = (now) => {
        ++frames;
        if (now - start < ms) return requestAnimationFrame(step);
        const r = Module.boxpack.resolution ? Module.boxpack.resolution() : null;
        resolve({
          fps: (frames - 1) * 1000 / (now - start),
          final: r ? `${r.width}×${r.height}×${r.scene}` : '',
          canvas: `${Module.canvas.width}×${Module.canvas.height}`,
          scene: r ? r.scene : 1,
        });
      };
      requestAnimationFrame((now) => {
        frames = 0;
        requestAnimationFrame(step);
      });
    }), seconds * 1000).then((result) => ({...result, steps}));
  } finally {
    await context.close();
  }
}

const served = await Promise.all(sites.map((site) => serve(site)));
const browser = await launch();
const results = sites.map(() => ratios.map(() => []));
const loadBefore = os.loadavg()[0];
try {
  for (let i = 0; i < runs; ++i)
    for (let k = 0; k < sites.length; ++k)
      for (let r = 0; r < ratios.length; ++r)
        results[k][r].push(await visit(browser, served[k].url, ratios[r]));
} finally {
  await browser.close();
  for (const {server} of served) server.close();
}
console.log(`${runs} visits of each; load average ${loadBefore.toFixed(1)} before, ` +
    `${os.loadavg()[0].toFixed(1)} after, ${os.cpus().length} cores`);
sites.forEach((site, k) => {
  console.log(site);
  const first = median(results[k][0].map((v) => v.fps));
  ratios.forEach((ratio, r) => {
    const list = results[k][r];
    const fps = median(list.map((v) => v.fps));
    console.log(`  ratio ${ratio}: median ${fps.toFixed(1)} frames a second ` +
        `(${list.map((v) => v.fps.toFixed(1)).join(', ')}), canvas ${list[0].canvas}, ` +
        `scene scale ${list.map((v) => v.scene).join(', ')}; ` +
        `${(fps / first * 100).toFixed(0)} % of ratio ${ratios[0]}'s`);
    // The steps of each visit: how often the canvas or the scene changed while settling and
    // the last change's time (a governor that hunts changes often and late).
    const changes = list.map((v) => v.steps.length - 1);
    console.log(`    changes while settling: ${changes.join(', ')} (median ${median(changes)}); ` +
        `last at ${list.map((v) => (v.steps.length > 1 ? v.steps[v.steps.length - 1].at : 0) + ' ms').join(', ')}`);
    for (const v of list)
      console.log('      ' + v.steps.map((s) => `${s.at} ms ${s.width}×${s.height} scene ${s.scene}`).join(' → '));
  });
});
