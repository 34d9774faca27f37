// Level 1 played without a single drag, on a phone at 390 × 844 CSS pixels and density 3: each
// box is tapped on its stack, then the floor is tapped where it should go.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {countOf, Game, holder, kPhone, startSite, tapPigToSuccess, tapToPlay} from './page.mjs';

const stack = 'Level/Conveyor/Pivot/Stack 2x2';
const kDense = {...kPhone, deviceScaleFactor: 3};

let served;
before(async () => (served = await startSite()));
after(() => served?.close());

test('level 1 is passed by taps alone', async () => {
  const game = await Game.open(served.browser, served.url, kDense);
  // Every finger this test puts down, to show that none of them moved.
  const kinds = new Set();
  const touch = game.touch.bind(game);
  game.touch = (type, fingers) => (kinds.add(type), touch(type, fingers));
  try {
    await tapToPlay(game);
    for (const x of [-1, 1]) {
      const before = await game.dump();
      const box = before.nodes[stack].components.SliderObject.currentObject;
      // A box still coming onto its stack takes presses once it is there (as the drags find):
      // a tap that it did not take is made again.
      for (let tries = 1; ; ++tries) {
        await game.tapNode(box);
        await game.frames(3);
        if (holder(await game.dump())._selected) break;
        if (tries === 10) assert.fail(`the box of '${stack}' does not wait, selected, after a tap`);
        await game.seconds(0.5);
      }
      await game.seconds(0.6);
      assert.ok(holder(await game.dump())._selected, 'let go, it still waits');
      await game.tap(await game.worldPoint(x, 0, 0));
      const now = await game.until((d) => !holder(d)._selected &&
          holder(d).moveCount === holder(before).moveCount - 1, `the box tapped over x = ${x} to land`);
      assert.equal(holder(now).myObjects.length, x < 0 ? 1 : 2, 'placed');
      assert.equal(countOf(now, stack), countOf(before, stack) - 1);
    }
    const done = await tapPigToSuccess(game);
    assert.ok(done.nodes['Level/HUD/Success Screen'].activeInHierarchy);
    assert.ok((done.store.Gold ?? 0) > 0);
    assert.deepEqual([...kinds].sort(), ['touchEnd', 'touchStart'], 'taps, no touch moved');
    assert.deepEqual(game.faults, []);
  } finally {
    await game.close();
  }
});
