// The page's own work per frame on level 1's first screen (no touch), in headless Chromium
// (SwiftShader): what the browsers' audit counts as blocking time, which it takes while the page
// stands on that screen:
//   node bench/web/idle.mjs [--runs N] [--throttle R] [--settle S] [--seconds S] [--site DIR]...
// Each visit is a fresh browser context, the page served compressed. After the first frame and
// `--settle` seconds (2.5 unless told) the page's CPU is slowed R times (4 unless told: the
// audit's phone) and, half a second on, the main thread's task time (the DevTools protocol's
// Performance.getMetrics TaskDuration) and the animation frames are counted over `--seconds`
// (4 unless told). Prints each site's median over N visits (5 unless told) of the task time per
// frame, the frames a second, the longest gap between two frames, and the machine's load.
// Given several sites (two builds to compare), their visits take turns.
import os from 'node:os';
import path from 'node:path';

import {freshPage, kWebSite, launch} from '../../tests/web/page.mjs';
import {serve} from '../../web/serve.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const runs = option('--runs', 5);
const throttle = option('--throttle', 4);
const settle = option('--settle', 2.5);
const seconds = option('--seconds', 4);
const sites = process.argv.flatMap((a, i) => (a === '--site' ? [path.resolve(process.argv[i + 1])] : []));
if (sites.length === 0) sites.push(kWebSite);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const wait = (s) => new Promise((resolve) => setTimeout(resolve, s * 1000));

const load = [os.loadavg()[0]];
const servers = await Promise.all(sites.map((s) => serve(s, 0, {}, {compress: true})));
const browser = await launch();
const results = sites.map(() => []);
try {
  for (let turn = 0; turn < runs * sites.length; ++turn) {
    const k = turn % sites.length;
    const {context, page} = await freshPage(browser);
    try {
      const cdp = await page.createCDPSession();
      await cdp.send('Performance.enable');
      await page.evaluateOnNewDocument(() => {
        window.boxpackFrameStamps = [];
        const stamp = (t) => {
          window.boxpackFrameStamps.push(t);
          requestAnimationFrame(stamp);
        };
        requestAnimationFrame(stamp);
      });
      await page.goto(servers[k].url);
      await page.waitForFunction(() => window.boxpackFirstFrame, {timeout: 30000});
      await wait(settle);
      await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
      await wait(0.5);
      const taskTime = async () =>
        (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
      const frames = () => page.evaluate(() => window.boxpackFrameStamps.length);
      const [t0, f0] = [await taskTime(), await frames()];
      await wait(seconds);
      const [t1, f1] = [await taskTime(), await frames()];
      const stamps = await page.evaluate((a, b) => window.boxpackFrameStamps.slice(a, b), f0, f1);
      const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
      results[k].push({
        perFrame: ((t1 - t0) * 1000) / Math.max(1, f1 - f0),
        rate: (f1 - f0) / seconds,
        longest: gaps.length ? Math.max(...gaps) : 0,
      });
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  for (const {server} of servers) server.close();
}
load.push(os.loadavg()[0]);

console.log(`level 1's first screen, CPU ${throttle}× slower, ${seconds} s after ${settle} s, ` +
    `median of ${runs} visits (load average ${load.map((l) => l.toFixed(1)).join(', ')} on ` +
    `${os.cpus().length} cores):`);
for (let k = 0; k < sites.length; ++k) {
  const of = (key, digits) => results[k].map((r) => r[key].toFixed(digits)).join(', ');
  console.log(`  ${sites[k]}: ${median(results[k].map((r) => r.perFrame)).toFixed(2)} ms of tasks ` +
      `a frame (${of('perFrame', 2)}), ${median(results[k].map((r) => r.rate)).toFixed(1)} frames ` +
      `a second, longest gap ${median(results[k].map((r) => r.longest)).toFixed(1)} ms (${of('longest', 1)})`);
}
process.exit(0);
