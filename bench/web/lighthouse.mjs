// The browsers' own audit of the page (Lighthouse, pinned in package.json: `npm ci` installs
// it), mobile, against the page served compressed as a static host serves it:
//   node bench/web/lighthouse.mjs [--runs N] [--site DIR]... [--json DIR] | --from DIR
// Each run is a freshly started headless Chromium (SwiftShader) and Lighthouse's own mobile
// settings: a phone's screen, 4× CPU slowdown and a slow 4G network, both simulated. Given
// several sites (two builds to compare), their runs take turns, so that a change in the
// machine's load falls on all alike. Prints each category's score and the figures behind
// performance (median and range), the largest paint's element and the longest main-thread
// tasks; --json DIR keeps each run's report, --from DIR sums up the reports kept there again.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launch} from '../../tests/web/page.mjs';
import {serve} from '../../web/serve.mjs';

let lighthouse;
try {
  lighthouse = (await import('lighthouse')).default;
} catch {
  console.error('lighthouse: not installed (npm ci installs it, as package-lock.json pins it)');
  process.exit(2);
}

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', 3));
const keep = option('--json', null);
const sites = process.argv.flatMap((a, i) => (a === '--site' ? [path.resolve(process.argv[i + 1])] : []));
if (sites.length === 0) sites.push(path.join(root, 'build/web'));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function audit(url) {
  const browser = await launch(['--headless=new']);
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const result = await lighthouse(url, {
      port,
      output: 'json',
      logLevel: 'error',
      onlyCategories: ['performance', 'accessibility', 'best-practices'],
    });
    return result.lhr;
  } finally {
    await browser.close();
  }
}

function figures(lhr) {
  const a = lhr.audits;
  const tasks = (a['long-tasks']?.details?.items ?? []).map((t) => t.duration);
  const failed = Object.values(lhr.categories)
      .flatMap((c) => c.auditRefs)
      .map((r) => a[r.id])
      .filter((x) => x && x.score !== null && x.score < 1 && x.scoreDisplayMode !== 'informative' &&
          x.scoreDisplayMode !== 'manual' && x.scoreDisplayMode !== 'notApplicable')
      .map((x) => x.id);
  return {
    performance: lhr.categories.performance.score,
    accessibility: lhr.categories.accessibility.score,
    'best practices': lhr.categories['best-practices'].score,
    'first contentful paint (ms)': a['first-contentful-paint'].numericValue,
    'largest contentful paint (ms)': a['largest-contentful-paint'].numericValue,
    'total blocking time (ms)': a['total-blocking-time'].numericValue,
    'speed index (ms)': a['speed-index'].numericValue,
    'layout shift': a['cumulative-layout-shift'].numericValue,
    'longest task (ms)': tasks.length ? Math.max(...tasks) : 0,
    'tasks over 200 ms': tasks.filter((t) => t > 200).length,
    element: a['largest-contentful-paint-element']?.details?.items?.[0]?.items?.[0]?.node?.snippet ?? '-',
    tasks: tasks.slice(0, 5).map((t) => t.toFixed(0)).join(', '),
    below: failed.join(', '),
  };
}

const saved = option('--from', null);
if (saved) {
  // The reports a --json run kept, summed up again.
  const reports = fs.readdirSync(saved).filter((f) => /^site\d+-run\d+\.json$/.test(f)).sort();
  const count = 1 + Math.max(...reports.map((f) => Number(f.match(/^site(\d+)/)[1])));
  sites.length = 0;
  for (let k = 0; k < count; ++k) sites.push(`${saved} site ${k}`);
}
const served = saved ? [] : await Promise.all(sites.map((site) => serve(site, 0, {}, {compress: true})));
const results = sites.map(() => []);
const loadBefore = os.loadavg()[0];
try {
  if (saved) {
    for (const f of fs.readdirSync(saved).filter((f) => /^site\d+-run\d+\.json$/.test(f)).sort())
      results[Number(f.match(/^site(\d+)/)[1])].push(figures(JSON.parse(fs.readFileSync(path.join(saved, f)))));
  }
  for (let i = 0; i < (saved ? 0 : runs); ++i) {
    for (let k = 0; k < sites.length; ++k) {
      const lhr = await audit(served[k].url);
      if (keep) {
        fs.mkdirSync(keep, {recursive: true});
        fs.writeFileSync(path.join(keep, `site${k}-run${i}.json`), JSON.stringify(lhr));
      }
      results[k].push(figures(lhr));
    }
  }
} finally {
  for (const {server} of served) server.close();
}
if (saved) {
  console.log(`the reports kept in ${saved}`);
} else {
  console.log(`${runs} audits of each site (Lighthouse, mobile); load average ` +
      `${loadBefore.toFixed(1)} before, ${os.loadavg()[0].toFixed(1)} after, ${os.cpus().length} cores`);
}
sites.forEach((site, k) => {
  const list = results[k];
  console.log(site);
  for (const key of Object.keys(list[0])) {
    const values = list.map((v) => v[key]);
    const numbers = values.filter((v) => typeof v === 'number');
    if (numbers.length > 0 || values.every((v) => v === null || v === undefined)) {
      // A run the audit could not score (no largest paint found, say) shows as '-'.
      const digits = numbers.every((v) => Number.isInteger(v) && v > 2) ? 0 : 2;
      const shown = numbers.length ? median(numbers).toFixed(digits) : '-';
      console.log(`  ${key.padEnd(30)} median ${shown.padStart(7)} ` +
          `(${values.map((v) => (typeof v === 'number' ? v.toFixed(digits) : '-')).join(', ')})`);
    } else {
      console.log(`  ${key.padEnd(30)} ${[...new Set(values)].join(' | ') || '-'}`);
    }
  }
});
