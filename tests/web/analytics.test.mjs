// The web build's analytics upload against a real collector on 127.0.0.1 (boxpack_collector, as
// scripts/collector runs it): the page, served with a build list that names the collector
// (?build=, docs/web.md), delivers a level played by touch as its events, retries through a
// failing, slow or absent collector without holding up a frame, hands what is left to a beacon
// when it is hidden or closed, and sends nothing while usage data is off.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {freshPage, Game, kRoot as root, openSettings, playLayerToSuccess, startSite, tapToPlay} from './page.mjs';

const collectorProgram =
    process.env.BOXPACK_COLLECTOR || path.join(root, 'build/release/tests/boxpack_collector');
const build = /kBuild = "([^"]*)"/.exec(fs.readFileSync(path.join(root, 'src/app/Build.h'), 'utf8'))[1];
const stack = 'Level/Conveyor/Pivot/Stack 2x2';
const usageData = 'Level/HUD/Settings/Card/Usage Data';

async function until(test, what, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  while (!test()) {
    if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// boxpack_collector in a process of its own, its printout read back: every request (its
// Content-Type, how many events, whether they were kept) and every event kept.
class Collector {
  static async start(port = 0, statuses = [], delayMs = 0) {
    const collector = new Collector();
    const args = [String(port), ...(statuses.length ? ['--statuses', statuses.join(',')] : []),
      '--delay', String(delayMs)];
    collector.child = spawn(collectorProgram, args, {stdio: ['ignore', 'pipe', 'pipe']});
    collector.exited = new Promise((resolve) => collector.child.once('exit', resolve));
    let rest = '', errors = '';
    collector.child.stderr.on('data', (data) => (errors += data));
    collector.child.stdout.on('data', (data) => {
      const lines = (rest + data).split('\n');
      rest = lines.pop();
      for (const line of lines) collector.take(line);
    });
    await Promise.race([
      until(() => collector.url, 'the collector to listen', 10),
      collector.exited.then((code) => {
        throw new Error(`${collectorProgram} ended (${code}): ${errors}`);
      }),
    ]);
    return collector;
  }

  constructor() {
    this.url = null;
    this.requests = [];  // {type, count, kept}
    this.events = [];    // every event kept, copies included, with the request that brought it
  }

  take(line) {
    let m;
    if ((m = /^collecting at (\S+)/.exec(line))) this.url = m[1];
    else if ((m = /^request ([0-9]+) \(([^)]*)\): ([0-9]+) events( \(not kept\))?$/.exec(line)))
      this.requests.push({type: m[2], count: Number(m[3]), kept: !m[4]});
    else if ((m = /^  (\{.*\})(?:  \(a copy\))?$/.exec(line)))
      this.events.push({...JSON.parse(m[1]), request: this.requests.length});
  }

  get port() {
    return Number(new URL(this.url).port);
  }

  // The events with the copies dropped by id, in order of first arrival.
  unique() {
    const seen = new Set();
    return this.events.filter((e) => !seen.has(e.id) && seen.add(e.id));
  }

  async stop() {
    this.child.kill('SIGTERM');
    await this.exited;
  }
}

// A port nothing listens on now: a collector's, stopped.
async function freePort() {
  const collector = await Collector.start();
  await collector.stop();
  return collector.port;
}

let served, browser, url, folder;
const files = {};  // the build lists the server hands out beside the build
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'boxpack-web-analytics-'));
  // game.example stands for a host other than this machine (the same server under that name).
  ({browser, url} = served =
      await startSite({files, args: ['--host-resolver-rules=MAP game.example 127.0.0.1']}));
});
after(async () => {
  await served?.close();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

// The shipped build list naming the collector at `port`, served beside the page: the address
// that plays it.
function pageFor(port) {
  const name = `analytics-${port}.json`;
  const list = JSON.parse(fs.readFileSync(path.join(root, 'assets/build.json'), 'utf8'));
  list.analytics = {url: `http://127.0.0.1:${port}/events`};
  fs.writeFileSync(path.join(folder, name), JSON.stringify(list));
  files['/' + name] = path.join(folder, name);
  return `${url}?build=${name}`;
}

// The ids of the events in the page's queue file.
function queued(game) {
  return game.page.evaluate(() => {
    const text = FS.analyzePath('/data/analytics.jsonl').exists ?
        FS.readFile('/data/analytics.jsonl', {encoding: 'utf8'}) : '';
    return text.split('\n').filter((l) => l).map((l) => JSON.parse(l)).filter((e) => e.id).map((e) => e.id);
  });
}

// Each event as docs/analytics.md has it: its queue line plus the install id, and nothing else.
function checkFields(events) {
  const hex = /^[0-9a-f]{32}$/;
  for (const e of events) {
    const {request, ...event} = e;
    const keys = ['build', 'id', 'install', 'kind', 'seq', 'session', 'time'];
    // A level event names its play (the shipped scenes have a container and a drop controller):
    // the level, the scene and the layer, and at its end the moves used of the budget.
    if (event.kind.startsWith('level_')) keys.push('level', 'scene', 'layer');
    if (event.kind === 'level_completed' || event.kind === 'level_failed') keys.push('moves', 'budget');
    assert.deepEqual(Object.keys(event).sort(), keys.sort(), JSON.stringify(event));
    if (event.kind.startsWith('level_')) {
      assert.equal(event.scene, `Level ${event.level}`);
      assert.ok(Number.isInteger(event.layer) && event.layer >= 0, `layer ${event.layer}`);
    }
    if (event.moves !== undefined) assert.ok(event.moves >= 1 && event.moves <= event.budget, JSON.stringify(event));
    assert.match(event.id, hex);
    assert.match(event.session, hex);
    assert.match(event.install, hex);
    assert.ok(Number.isSafeInteger(event.seq) && event.seq >= 1, `seq ${event.seq}`);
    assert.match(event.time, /^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z$/);
    assert.equal(event.build, build);
    assert.equal(event.install, events[0].install);
  }
  for (let i = 1; i < events.length; ++i) {
    assert.ok(events[i].seq > events[i - 1].seq, 'in the order they happened');
    assert.ok(events[i].time >= events[i - 1].time);
  }
}

const kinds = (events) => events.map((e) => e.kind + (e.level === undefined ? '' : ' ' + e.level));

// What a player's page shows too when the collector fails: the browser's line for the failed
// request, and the game's one line when the failures start and one when delivery works again.
const kCollectorTrouble = [
  /^console error: Failed to load resource: /,
  /^log: AnalyticsUploader: could not deliver to http:[/][/]127[.]0[.]0[.]1:[0-9]+[/]events [(].*[)]; the events wait and go again later$/,
  /^log: AnalyticsUploader: http:[/][/]127[.]0[.]0[.]1:[0-9]+[/]events took the events again after [0-9]+ failed tries$/,
];
function unexpected(faults) {
  return faults.filter((f) => !kCollectorTrouble.some((pattern) => pattern.test(f)));
}
const failedTries = (game) => game.faults.filter((f) => f.includes('could not deliver')).length;

describe('the page against a collector', {concurrency: false}, () => {
  test('a level played to the end by touch arrives as its three events, each once', async () => {
    const collector = await Collector.start();
    const game = await Game.open(browser, pageFor(collector.port));
    try {
      await tapToPlay(game);
      const start = await playLayerToSuccess(game, stack, [-1, 1]);
      await game.seconds(2);
      for (let tries = 0; tries < 40; ++tries) {
        const d = await game.dump();
        if (d.scene.name !== start.scene.name || !d.nodes['Level/HUD/Success Screen']?.activeInHierarchy)
          break;
        await game.tapNode('Level/HUD/Success Screen/Next');
        await game.seconds(0.5);
      }
      await game.until((d) => d.store.Level === 2, 'the next level', 30);
      await until(() => collector.unique().length >= 3, 'three events at the collector');
      // Delivered events leave the queue once the collector's answer is in.
      for (let tries = 0; (await queued(game)).length > 0; ++tries) {
        assert.ok(tries < 100, 'the queue empties');
        await game.frames(5);
      }
      const events = collector.unique();
      assert.deepEqual(kinds(events), ['level_started 1', 'level_completed 1', 'level_started 2']);
      assert.deepEqual(kinds((await game.dump()).analytics), kinds(events), 'as the game sent them');
      checkFields(events);
      assert.ok(events.every((e) => e.session === events[0].session), 'one session');
      assert.equal(collector.events.length, 3, 'no copies: nothing failed');
      for (const r of collector.requests) {
        assert.equal(r.type, 'application/json');
        assert.ok(r.kept && r.count >= 1 && r.count <= 50, JSON.stringify(r));
      }
      // A reload is a new session of the same installation: the next level starts again and
      // its event follows the others.
      await game.page.evaluate(() => Module.boxpackStorage.flushed());
      await game.reload();
      await until(() => collector.unique().length >= 4, 'the level start after the reload');
      assert.equal(collector.events.length, 4, 'what was delivered does not go again');
      const again = collector.unique()[3];
      assert.deepEqual(kinds([again]), ['level_started 2']);
      checkFields(collector.unique());
      assert.notEqual(again.session, events[0].session);
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
      await collector.stop();
    }
  });

  test('frames run on while the collector takes its time to answer', async () => {
    const collector = await Collector.start(0, [], 3000);
    const game = await Game.open(browser, pageFor(collector.port));
    try {
      await until(() => collector.requests.length >= 1, 'the first request');
      const before = (await game.dump()).time.frames;
      await game.seconds(1);
      const after = (await game.dump()).time.frames;
      assert.equal((await queued(game)).length, 1, 'the answer is still to come');
      assert.ok(after - before >= 5, `${after - before} frames in the second the request was open`);
      for (let tries = 0; (await queued(game)).length > 0; ++tries) {
        assert.ok(tries < 100, 'the queue empties once the answer is in');
        await game.seconds(0.1);
      }
      assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
      assert.equal(collector.requests.length, 1);
      assert.deepEqual(game.faults, []);
    } finally {
      await game.close();
      await collector.stop();
    }
  });

  test('a collector answering 500 gets the batch again after the back-off', async () => {
    const collector = await Collector.start(0, [500]);
    const game = await Game.open(browser, pageFor(collector.port));
    try {
      await until(() => collector.unique().length >= 1, 'the event at the collector', 15);
      assert.deepEqual(collector.requests.map((r) => r.kept), [false, true]);
      assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
      checkFields(collector.unique());
      await game.frames(5);
      assert.deepEqual(await queued(game), []);
      assert.equal(failedTries(game), 1, game.faults.join('\n'));
      assert.deepEqual(unexpected(game.faults), []);
    } finally {
      await game.close();
      await collector.stop();
    }
  });

  // Natively a redirect is not followed; the page must not follow it either: a 302 would turn
  // the POST into a GET without the events, and its answer would take them out of the queue.
  test('a collector answering with a redirect gets the batch again after the back-off',
      async () => {
        for (const status of [302, 307]) {
          const collector = await Collector.start(0, [status]);
          const game = await Game.open(browser, pageFor(collector.port));
          try {
            await until(() => collector.unique().length >= 1, `the event after a ${status}`, 15);
            assert.deepEqual(collector.requests.map((r) => [r.type, r.kept]),
                [['application/json', false], ['application/json', true]], String(status));
            assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
            assert.equal(failedTries(game), 1, `${status}: ${game.faults.join('\n')}`);
            assert.deepEqual(unexpected(game.faults), []);
          } finally {
            await game.close();
            await collector.stop();
          }
        }
      });

  test('a collector that is down, then up, gets the events once it listens', async () => {
    const port = await freePort();
    const game = await Game.open(browser, pageFor(port));
    let collector;
    try {
      await game.until(() => failedTries(game) >= 1, 'a failed try', 10);
      collector = await Collector.start(port);
      await until(() => collector.unique().length >= 1, 'the event at the collector', 15);
      assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
      assert.equal(collector.events.length, 1);
      await game.frames(5);
      assert.deepEqual(await queued(game), []);
      assert.deepEqual(unexpected(game.faults), []);
    } finally {
      await game.close();
      await collector?.stop();
    }
  });

  // The first two answers fail, so the event waits out its second back-off (2 s at least) in
  // the queue: the page goes away in that time.
  for (const leave of ['hidden', 'closed']) {
    test(`the page ${leave} with an event waiting hands it to a beacon`, async () => {
      const collector = await Collector.start(0, [503, 503]);
      const game = await Game.open(browser, pageFor(collector.port));
      try {
        await until(() => collector.requests.length >= 2, 'two tries');
        // A new tab comes to the front: the game's is hidden.
        if (leave === 'hidden') await (await game.context.newPage()).bringToFront();
        else await game.page.close();
        await until(() => collector.unique().length >= 1, 'the beacon at the collector', 10);
        assert.deepEqual(collector.requests.slice(0, 3).map((r) => [r.type, r.kept]),
            [['application/json', false], ['application/json', false], ['text/plain', true]],
            JSON.stringify(collector.requests));
        assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
        checkFields(collector.unique());
        if (leave === 'hidden') {
          assert.equal(await game.page.evaluate(() => document.visibilityState), 'hidden');
          // Shown again, the game goes on; the event stayed queued and goes again, a copy the
          // collector drops by its id.
          await game.page.bringToFront();
          await game.frames(5);
          await until(() => collector.events.length >= 2, 'the copy after the back-off', 15);
          for (let tries = 0; (await queued(game)).length > 0; ++tries) {
            assert.ok(tries < 100, 'the queue empties');
            await game.frames(5);
          }
          assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
          assert.equal(collector.events[1].id, collector.events[0].id);
        }
        assert.deepEqual(unexpected(game.faults), []);
      } finally {
        await game.close();
        await collector.stop();
      }
    });
  }

  test('with usage data off nothing is sent, and what was queued goes once it is on', async () => {
    const port = await freePort();
    const game = await Game.open(browser, pageFor(port));
    let collector;
    try {
      // The level start is queued while the collector is down: it waits.
      await game.until(() => failedTries(game) >= 1, 'a failed try', 10);
      const waiting = await queued(game);
      assert.equal(waiting.length, 1);
      await tapToPlay(game);
      await openSettings(game);
      await game.tapNode(usageData);
      await game.until((d) => d.store.UsageData === 0, 'usage data off', 5);
      collector = await Collector.start(port);
      // Longer than the back-off; hidden and shown (no beacon); a reload starts the level again
      // (not queued) with the choice kept.
      await game.seconds(3);
      const other = await game.context.newPage();  // in front: the game's tab is hidden
      assert.equal(await game.page.evaluate(() => document.visibilityState), 'hidden');
      await game.seconds(0.5);
      await game.page.bringToFront();
      await other.close();
      await game.reload();
      assert.equal((await game.dump()).store.UsageData, 0);
      await game.frames(60);
      await game.seconds(1);
      assert.deepEqual(collector.requests, [], 'nothing sent while usage data is off');
      assert.deepEqual(await queued(game), waiting);
      // On again: the event queued before goes, and only it.
      await tapToPlay(game);
      await openSettings(game);
      await game.tapNode(usageData);
      await game.until((d) => d.store.UsageData === 1, 'usage data on', 5);
      await until(() => collector.unique().length >= 1, 'the queued event at the collector', 15);
      await game.frames(30);
      assert.deepEqual(collector.unique().map((e) => e.id), waiting);
      assert.deepEqual(kinds(collector.unique()), ['level_started 1']);
      assert.deepEqual(unexpected(game.faults), []);
    } finally {
      await game.close();
      await collector?.stop();
    }
  });
});

describe('the page\'s ?build=', {concurrency: false}, () => {
  test('a missing list or a name outside the page\'s folder does not start the game', async () => {
        const cases = [
          ['no-such-build.json', /[?]build=no-such-build.json: HTTP 404/],
          ['..%2Fbuild.json', /not the name of a .json file in the page's folder/],
          ['https:%2F%2Fgame.example%2Fbuild.json', /not the name of a .json file/],
        ];
        for (const [name, message] of cases) {
          const {context, page} = await freshPage(browser);
          try {
            const errors = [];
            page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
            await page.goto(`${url}?build=${name}`);
            await page.waitForFunction(
                () => document.getElementById('status').textContent.startsWith('The game cannot start'),
                {timeout: 20000});
            assert.match(await page.$eval('#status', (e) => e.textContent), message, name);
            assert.equal(await page.evaluate(() => window.boxpackFirstFrame), undefined, name);
            assert.ok(errors.some((e) => message.test(e)), `${name}: ${errors.join('\n')}`);
          } finally {
            await context.close();
          }
        }
      });

  test('a page not served from this machine plays the shipped build and sends nothing', async () => {
    const collector = await Collector.start();
    let game;
    try {
      game = await Game.open(browser, pageFor(collector.port).replace('127.0.0.1', 'game.example'));
      await game.frames(60);
      await game.seconds(1);
      assert.deepEqual(collector.requests, []);
      assert.deepEqual(kinds((await game.dump()).analytics), ['level_started 1'], 'the level started');
      assert.deepEqual(game.faults, []);
    } finally {
      await game?.close();
      await collector.stop();
    }
  });
});
