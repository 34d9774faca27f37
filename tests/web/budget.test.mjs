// The web build's download stays within its budget (docs/web.md).
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {kBrotliBudgetBytes, kDownloadBudgetBytes, kSingleFileBudgetBytes, measureDownload} from './budget.mjs';
import {kWebSite as site} from './page.mjs';

test('the whole download, gzipped and with brotli, and the single file stay within their budgets', () => {
  const m = measureDownload(site);
  const kb = (n) => (n / 1024).toFixed(1) + ' KB';
  const detail = (key) => m.files.map((f) => `${f.name} ${kb(f[key])}`).join(', ');
  assert.ok(m.gzip <= kDownloadBudgetBytes,
      `the download is ${kb(m.gzip)} gzipped (${detail('gzip')}), over ${kb(kDownloadBudgetBytes)}`);
  assert.ok(m.brotli <= kBrotliBudgetBytes,
      `the download is ${kb(m.brotli)} with brotli (${detail('brotli')}), over ${kb(kBrotliBudgetBytes)}`);
  assert.ok(m.singleFile <= kSingleFileBudgetBytes,
      `the single file is ${kb(m.singleFile)}, over ${kb(kSingleFileBudgetBytes)}`);
});
