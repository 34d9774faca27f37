// The page's WebGL2 context is made as soon as this script has started the module's fetch,
// while the module downloads and compiles, instead of after: making a context takes tens of
// milliseconds of the page's one thread (far more with software rendering). WebRunner adopts
// it (these are the attributes it draws with: the renderer draws into targets of its own, so
// the canvas needs neither alpha, depth, stencil nor samples). null: no WebGL2 here.
Module['boxpackMakeContext'] = function () {
  if (Module['boxpackGl'] === undefined) {
    var canvas = Module['canvas'];
    Module['boxpackGl'] = (canvas && canvas.getContext('webgl2', {
      alpha: false,
      depth: false,
      stencil: false,
      antialias: false,
      premultipliedAlpha: true,
      preserveDrawingBuffer: false,
      powerPreference: 'high-performance',
      failIfMajorPerformanceCaveat: false
    })) || null;
  }
  return Module['boxpackGl'];
};
setTimeout(Module['boxpackMakeContext'], 0);
