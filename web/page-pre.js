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

// The level scenes after the first are not in the first download: the game asks for each when
// play reaches it (boxpackWantScene, from WebRunner's scene gate), and for the few after it in
// the background, and its load waits until the file is in the file system. They are asked for
// under the path the file system gives them, beside the page, tagged with the build
// (?v=BUILD) so that the service worker can tell a page of another build: it keeps every scene
// the page fetched for offline play, and a page whose build has been replaced meanwhile is
// reloaded into the new one (its progress is stored first) rather than mixing the two builds'
// files. The page is told of a load that waits (Module.onSceneWait: {file, state: 'loading',
// 'failed' (with error and retry()) or 'done'}). The single file holds every scene
// (Module.boxpackScenes), written into the file system before the game starts.
(function () {
  var build = Module['boxpackBuild'] || '';
  var scenes = {};
  var worker = typeof navigator !== 'undefined' && navigator.serviceWorker &&
      /^https?:$/.test(location.protocol) ? navigator.serviceWorker : null;
  var controlledAtStart = !!(worker && worker.controller);
  var controlled = !worker || controlledAtStart;
  var waitingForWorker = [];

  function write(file, bytes) {
    var at = file.lastIndexOf('/');
    if (at > 0) FS.mkdirTree(file.slice(0, at));
    FS.writeFile(file, bytes);
  }
  function tell(file, entry) {
    if (entry.urgent && Module['onSceneWait'])
      Module['onSceneWait']({file: file, state: entry.state, error: entry.error,
        retry: function () { start(file); }});
  }
  function get(file) {
    return fetch(file.replace(/^\/+/, '') + (build ? '?v=' + build : ''))
      .then(function (response) {
        if (response.headers.get('X-Boxpack-Build')) throw {otherBuild: true};
        if (!response.ok) throw Error('HTTP ' + response.status);
        return response.arrayBuffer();
      })
      .then(function (data) {
        // A host that answers a missing file with a page of its own: a failure, not a scene.
        try {
          JSON.parse(new TextDecoder().decode(data));
        } catch (e) {
          throw Error('not a scene file');
        }
        return data;
      });
  }
  function start(file) {
    var entry = scenes[file];
    entry.state = 'loading';
    entry.error = '';
    tell(file, entry);
    get(file).then(function (data) {
      write(file, new Uint8Array(data));
      entry.state = 'done';
      tell(file, entry);
    }, function (error) {
      if (error && error.otherBuild) {
        entry.state = 'idle';
        if (entry.urgent) reloadIntoNewBuild(file, entry);
        return;
      }
      entry.state = 'failed';
      // fetch fails with a TypeError where the network cannot be reached.
      entry.error = error instanceof TypeError || navigator.onLine === false ? 'offline' :
          String(error && error.message || error);
      tell(file, entry);
    });
  }
  // Once: a reload that meets another build again is a failure, not a loop.
  function reloadIntoNewBuild(file, entry) {
    var key = 'boxpack-reloaded-for-' + build;
    try {
      if (!sessionStorage.getItem(key)) {
        sessionStorage.setItem(key, '1');
        console.warn('boxpack: a new build of the game has taken over; reloading into it');
        return (Module['boxpackStorage'] ? Module['boxpackStorage'].flushed() : Promise.resolve())
          .then(function () { location.reload(); });
      }
    } catch (e) {}
    entry.state = 'failed';
    entry.error = 'a new build of the game is out: reload the page';
    tell(file, entry);
  }
  Module['boxpackWantScene'] = function (file, urgent) {
    var entry = scenes[file] || (scenes[file] = {state: 'idle', urgent: false});
    if (urgent) {
      entry.urgent = true;
      if (entry.state !== 'loading' && entry.state !== 'done') start(file);
      else tell(file, entry);
    } else if (entry.state === 'idle') {
      // In the background: once the service worker keeps what is fetched.
      entry.state = 'queued';
      var go = function () { if (entry.state === 'queued') start(file); };
      if (controlled) setTimeout(go, 0);
      else waitingForWorker.push(go);
    }
  };
  if (worker && !controlledAtStart) {
    var taken = function () {
      if (controlled) return;
      controlled = true;
      // What came before the worker did goes through it once more, so that it keeps it too.
      Object.keys(scenes).forEach(function (file) {
        if (scenes[file].state === 'done') get(file).catch(function () {});
      });
      waitingForWorker.splice(0).forEach(function (go) { go(); });
    };
    worker.addEventListener('controllerchange', taken);
    // A page whose worker never comes (refused, or storage off) fetches ahead all the same.
    setTimeout(taken, 15000);
  }
  if (Module['boxpackScenes']) {
    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      var embedded = Module['boxpackScenes'];
      Object.keys(embedded).forEach(function (file) { write(file, embedded[file]); });
    });
  }
})();

// Once the player has progress to lose (a stored level past the first), the page asks the
// browser to keep its storage rather than clear it when space runs short; asked once a visit,
// as a level starts.
Module['boxpackSceneStarted'] = function () {
  if (Module['boxpackPersistAsked'] || !navigator.storage || !navigator.storage.persist) return;
  var level = 0;
  try {
    level = JSON.parse(FS.readFile('/data/progress.json', {encoding: 'utf8'}))['Level'] | 0;
  } catch (e) {
    return;
  }
  if (level <= 1) return;
  Module['boxpackPersistAsked'] = true;
  navigator.storage.persist().then(function (kept) { Module['boxpackPersisted'] = kept; },
      function () {});
};
