// The download of the web build, as a browser gets it: the page, the script, the module and
// the assets, each gzip -9 and brotli (quality 11), and the single-file build.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

// The whole download (page, script, module, assets) gzipped may not pass this.
export const kDownloadBudgetBytes = 450 * 1024;
// The same with brotli (quality 11), as most hosts serve it to browsers that take it.
export const kBrotliBudgetBytes = 360 * 1024;
// The single-file build may not pass this.
export const kSingleFileBudgetBytes = 2 * 1024 * 1024;

export const kFiles = ['index.html', 'boxpack.js', 'boxpack.wasm', 'boxpack.data'];

export function measureDownload(site) {
  const files = kFiles.map((name) => {
    const data = fs.readFileSync(path.join(site, name));
    return {
      name,
      bytes: data.length,
      gzip: zlib.gzipSync(data, {level: 9}).length,
      brotli: zlib.brotliCompressSync(data, {
        params: {
          [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
          [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length,
        },
      }).length,
    };
  });
  const sum = (key) => files.reduce((total, f) => total + f[key], 0);
  return {
    files,
    bytes: sum('bytes'),
    gzip: sum('gzip'),
    brotli: sum('brotli'),
    singleFile: fs.statSync(path.join(site, 'boxpack-single.html')).size,
  };
}
