// The page around the game: loading picture, storage, touch set-up, audio unlock, background,
// back button, the service worker, and (for tests) scenarios played inside the page.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const scenario = params.get('scenario'); // a scenario file's address, played by the game's runner
  const page = (window.ld = { log: [], exitCode: null, report: null, started: false, firstFrameMs: null,
    storage: 'pending', syncs: 0, syncing: false });
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = document.getElementById('fill');
  const truck = document.getElementById('truck');
  const dataDir = '/progress';

  function say(line) { page.log.push(line); console.log(line); }
  function progress(fraction) {
    const p = Math.max(0, Math.min(1, fraction)) * 100 + '%';
    fill.style.width = p;
    truck.style.left = p;
  }

  // ---- kept progress: the data folder on IndexedDB, written back after every change -------
  let known = '';
  function fingerprint() {
    try {
      return FS.readdir(dataDir).filter((n) => n !== '.' && n !== '..').map((n) => {
        const s = FS.stat(dataDir + '/' + n);
        return n + ':' + s.size + ':' + s.mtime.getTime();
      }).join('|');
    } catch (e) { return ''; }
  }
  let again = false;
  function sync() {
    if (page.storage !== 'kept') return;
    if (page.syncing) { again = true; return; }
    page.syncing = true;
    FS.syncfs(false, (err) => {
      page.syncing = false;
      if (err) say('[warn] storage: writing progress back failed: ' + err);
      else page.syncs++;
      if (again) { again = false; sync(); }
    });
  }
  function watchWrites() {
    const now = fingerprint();
    if (now !== known) { known = now; sync(); }
  }

  function mountStorage() {
    FS.mkdir(dataDir);
    let mounted = false;
    try {
      if (window.indexedDB) { FS.mount(IDBFS, {}, dataDir); mounted = true; }
    } catch (e) { mounted = false; }
    if (!mounted) { refused('no IndexedDB'); return; }
    addRunDependency('ld-storage');
    FS.syncfs(true, (err) => {
      if (err) refused(err);
      else { page.storage = 'kept'; known = fingerprint(); }
      removeRunDependency('ld-storage');
    });
  }
  function refused(why) {
    page.storage = 'session';
    say('[warn] the browser keeps no storage here (' + why + '): progress lasts for this visit only');
  }

  // ---- touch, full screen, audio unlock ------------------------------------------------------
  const stop = (e) => e.preventDefault();
  ['contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'dblclick'].forEach((t) =>
    document.addEventListener(t, stop, { passive: false }));
  document.addEventListener('touchmove', stop, { passive: false });
  let firstTouch = true;
  function onFirstTouch() {
    unlockAudio();
    if (!firstTouch) return;
    firstTouch = false;
    const el = document.documentElement;
    const full = el.requestFullscreen ? el.requestFullscreen({ navigationUI: 'hide' }) : null;
    if (full && full.then) {
      full.then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('landscape'))
        .catch(() => {});
    }
  }
  function audioContext() { return window.Module && Module.SDL2 && Module.SDL2.audioContext; }
  function unlockAudio() {
    const ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && !document.hidden) ctx.resume();
  }
  ['pointerdown', 'touchstart', 'mousedown', 'keydown'].forEach((t) =>
    document.addEventListener(t, onFirstTouch, { passive: true, capture: true }));

  // ---- background: a hidden page stops sound and music (game time stops with the frames) ---
  document.addEventListener('visibilitychange', () => {
    const ctx = audioContext();
    if (ctx) (document.hidden ? ctx.suspend() : ctx.resume()).catch(() => {});
    if (document.hidden) sync();
  });
  window.addEventListener('pagehide', sync);

  // ---- the back button stays in the game -----------------------------------------------------
  history.pushState({ ld: 1 }, '');
  window.addEventListener('popstate', () => history.pushState({ ld: 1 }, ''));

  // ---- offline: the service worker keeps every file ------------------------------------------
  if ('serviceWorker' in navigator && !params.has('no-worker')) {
    navigator.serviceWorker.register('sw.js').catch((e) => say('[warn] no offline copy: ' + e));
  }

  // ---- the game ------------------------------------------------------------------------------
  function firstFrame() {
    if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
    loading.classList.add('done');
  }
  async function start() {
    page.started = true;
    if (scenario) {
      const text = await (await fetch(scenario)).text();
      FS.writeFile('/scenario.scn', text);
      loading.classList.add('done');
      let code = 1;
      // &keep: the scenario plays on the kept data folder (the progress tests), else in memory
      const keep = params.has('keep');
      const t0 = performance.now();
      try { code = callMain(['--scenario', '/scenario.scn', '--data-dir', keep ? dataDir : 'memory']); }
      catch (e) { say('[error] the scenario stopped: ' + e); }
      page.scenarioMs = performance.now() - t0;
      if (keep) sync();
      page.exitCode = code;
      page.report = page.log.join('\n');
      return;
    }
    const args = ['--data-dir', dataDir, '--size', window.innerWidth + 'x' + window.innerHeight];
    const watch = () => { watchWrites(); requestAnimationFrame(watch); };
    Module.ldFirstFrame = () => { firstFrame(); watch(); };
    callMain(args);
  }

  window.Module = {
    canvas: canvas,
    print: say,
    printErr: say,
    setStatus: (s) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(s || '');
      if (m) progress(Number(m[1]) / Number(m[2]));
    },
    preRun: [mountStorage],
    onRuntimeInitialized: () => { progress(1); start(); },
  };
  progress(0);
})();
