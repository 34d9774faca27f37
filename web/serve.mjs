// A static server for the web build: the files of one folder on localhost, with the types a
// browser wants for them. `node web/serve.mjs [DIR] [PORT] [--build FILE]` serves DIR
// (build/web) on PORT (8080; 0 picks a free one) and prints the address; with --build it also
// serves FILE, a build list of the shipped scenes (one naming a collector, say), as
// local-build.json, and prints the address that plays it (the page's ?build=, docs/web.md);
// with --compress it compresses as a static host does (brotli or gzip, as the browser accepts).
// Tests import serve().
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// Compressed once per file and encoding, as a host's cache would keep them.
const compressed = new Map();
function encode(file, data, encoding) {
  const key = `${encoding} ${file} ${data.length}`;
  if (!compressed.has(key)) {
    compressed.set(key, encoding === 'br' ?
        zlib.brotliCompressSync(data, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}) :
        zlib.gzipSync(data, {level: 9}));
  }
  return compressed.get(key);
}

// Resolves to {server, url} once it listens. `files` adds files from elsewhere: {'/name': path},
// each read when it is asked for. `compress`: answer in brotli or gzip where the request
// accepts it (every file but the icons), as a static host does.
export function serve(dir, port = 0, files = {}, {compress = false} = {}) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = Object.hasOwn(files, name) ? files[name] : path.join(root, path.normalize(name));
    if (!Object.hasOwn(files, name) && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      if (compress && path.extname(file) !== '.png') {
        const accepted = String(request.headers['accept-encoding'] || '');
        const encoding = /\bbr\b/.test(accepted) ? 'br' : /\bgzip\b/.test(accepted) ? 'gzip' : null;
        headers['Vary'] = 'Accept-Encoding';
        if (encoding) {
          headers['Content-Encoding'] = encoding;
          data = encode(file, data, encoding);
        }
      }
      response.writeHead(200, headers);
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let build = null;
  const compress = args.includes('--compress');
  if (compress) args.splice(args.indexOf('--compress'), 1);
  const at = args.indexOf('--build');
  if (at >= 0) {
    build = args[at + 1];
    args.splice(at, 2);
  }
  const dir = args[0] || 'build/web';
  const port = Number(args[1] ?? 8080);
  if (args.length > 2 || !Number.isInteger(port) || port < 0 || port > 65535 || build === undefined) {
    console.error('usage: node web/serve.mjs [DIR] [PORT] [--build FILE] [--compress]');
    process.exit(2);
  }
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve: no index.html in ${dir} (build it with scripts/build-web)`);
    process.exit(2);
  }
  if (build !== null && !fs.existsSync(build)) {
    console.error(`serve: no build list ${build}`);
    process.exit(2);
  }
  const {url} = await serve(dir, port, build === null ? {} : {'/local-build.json': path.resolve(build)},
      {compress});
  console.log(`boxpack: the game is at ${url} (Ctrl-C stops the server)`);
  if (build !== null) console.log(`boxpack: ${build} plays at ${url}?build=local-build.json`);
}
