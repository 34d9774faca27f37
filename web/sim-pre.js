// The headless runner in node reads its module from beside its script: node's own fetch does
// not take file paths.
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'boxpack_sim.wasm'));
