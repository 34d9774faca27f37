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
    // Lets the GPU process compile the shaders on threads of its own, not one after another.
    if (Module['boxpackGl']) Module['boxpackGl'].getExtension('KHR_parallel_shader_compile');
  }
  return Module['boxpackGl'];
};
setTimeout(Module['boxpackMakeContext'], 0);

// ?build=NAME plays another build list in place of the shipped one: NAME, a .json file of the
// page's own folder (a developer's or a test's list naming a collector on this machine), is
// written beside the shipped list as assets/local-build.json before the game starts, so that
// its scenes are the shipped scenes; the game plays that file when it is there. Only a page
// served from this machine takes it: a link must not make a player's page send its events to an
// address of the link's choosing. A name that is not such a file, or a list that cannot be read,
// stops the page with the reason.
(function () {
  var name = new URLSearchParams(location.search).get('build');
  if (name == null) return;
  if (!/^(localhost|127\.[0-9.]+|\[::1\])$/.test(location.hostname))
    return console.warn('boxpack: ?build= is taken only on localhost');
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    addRunDependency('build');
    (/^[\w-][\w.-]{0,200}\.json$/.test(name) ? fetch(name, {cache: 'no-store'}) :
        Promise.reject(Error("not the name of a .json file in the page's folder")))
      .then(function (response) {
        if (!response.ok) throw Error('HTTP ' + response.status);
        return response.arrayBuffer();
      })
      .then(function (data) {
        FS.writeFile('/assets/local-build.json', new Uint8Array(data));
        removeRunDependency('build');
      }, function (error) {
        var why = '?build=' + name + ': ' + error.message;
        console.error('boxpack: ' + why);
        Module['onFailure'](why);
      });
  });
})();
