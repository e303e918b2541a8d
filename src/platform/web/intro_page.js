// The page around the web edition. The document itself shows a loading line
// and a bar; this script fetches and compiles intro.wasm (intro-portable.wasm
// where the browser has no WebAssembly SIMD) while it downloads
// (moving the bar), paints the artwork and composes the music in the
// program, keeps the picture at
// the size the desktop's scale plan gives, and runs the intro in one of three
// modes:
//   index.html            live: the loading frame with its start line, then
//                         the intro from the first tap, click or key
//   index.html?at=SECONDS capture: renders as introcapture does up to that
//                         time, shows that frame and stops (no sound);
//                         &keep=SECONDS keeps that much sound for audio()
//                         (both plain decimal numbers of seconds)
//   index.html?bench      measure: one pass timed as bench_frame_pass times it
// The stage is the program's (webStageIndex); the page only adds 'loading'
// before the program runs and 'failed' for what it meets itself. Each stage
// is also said in words in a polite live region, for screen readers.
// window.intro is what tests read: state, status(), captureTo(), pixels(),
// audio(), watchAgain().
'use strict';

(function () {
  // Written in by the build: the bytes of the program's two parts, in both
  // its forms.
  const PART_BYTES = {'intro.wasm': Number('@WASM_BYTES@'), 'intro.js': Number('@SCRIPT_BYTES@'),
                      'intro-portable.wasm': Number('@PORTABLE_WASM_BYTES@'),
                      'intro-portable.js': Number('@PORTABLE_SCRIPT_BYTES@')};
  // The smallest module with a SIMD instruction (i8x16.splat, i8x16.popcnt):
  // a browser that validates it runs the program built with SIMD, any other
  // the portable one.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10,
                                     10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  // Frames rendered between two breaths of the page during a long capture.
  const CAPTURE_CHUNK_FRAMES = 240;
  // How long after the start the sound must have begun before the page says
  // it has not (Firefox takes up to 1.2 s to open its stream after the
  // gesture); and how often a silent page looks again.
  const SILENCE_CHECK_MS = 2000;
  const SILENCE_POLL_MS = 250;
  // A part that has sent nothing for this long while the program downloads
  // has stalled: the page says so rather than wait for good.
  const STALL_MS = 10000;
  // ?at= and ?keep=: digits with at most one point; no sign, exponent, hex,
  // blank or infinity.
  const PLAIN_DECIMAL = /^(\d+\.?\d*|\.\d+)$/;

  const params = new URLSearchParams(location.search);
  const mode = params.has('at') ? 'capture' : params.has('bench') ? 'bench' : 'live';
  const canvas = document.getElementById('screen');  // the intro's own 512 x 384 frame
  const view = document.getElementById('view');
  const viewContext = view.getContext('2d', {alpha: false});
  const loadingBox = document.getElementById('loading');
  const loadingText = document.getElementById('loading-text');
  const bar = document.querySelector('#bar > div');
  const messageBox = document.getElementById('message');
  const messageText = document.getElementById('message-text');
  const againButton = document.getElementById('again');
  const reloadLink = document.getElementById('reload');
  const stateText = document.getElementById('state');
  const silentLine = document.getElementById('silent');
  // The page script arrived after the document had given up on it.
  if (window.introMissing) {
    document.getElementById('missing').style.display = 'none';
    loadingBox.style.display = 'block';
  }
  const touchScreen = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  if (touchScreen) document.body.classList.add('touch');

  let Module = null;    // the running instance of the program
  let numbers = null;   // what the program shares with the page (webNumbers)
  let pageFailed = false;
  let compiled = null;  // the compiled program, kept for watching again
  let musicBytes = null;
  let artworkBlock = null;  // the artwork as painted and checked, for watching again
  let artworkReady = null;  // true once the instance's artwork is all in place

  // Milliseconds since the navigation began at which each step was reached.
  const intro = {mode, errors: [], measured: null, touchScreen, timings: {}, silences: 0};
  Object.defineProperty(intro, 'state', {
    get: () => pageFailed ? 'failed'
               : Module && numbers ? numbers.stages[Module._webStageIndex()] || 'unknown'
               : 'loading',
  });
  window.intro = intro;

  // --- words for the visitor ---------------------------------------------------
  const WORDS = {
    noWasm: 'This browser cannot run WebAssembly, which the intro is built as.\n' +
            'A current Firefox, Chrome, Edge or Safari can.',
    noAudio: 'This browser offers no Web Audio, which the intro needs for its music.\n' +
             'A current Firefox, Chrome, Edge or Safari does.',
    fromDisk: 'The intro cannot run from a file on the disk: the browser will not let it load its parts.\n' +
              'Serve the folder (for example with scripts/web.sh) and open its address.',
    fetch: part => `A part of the intro (${part}) could not be downloaded.\n` +
                   'Check the connection and reload the page.',
    load: 'The intro\'s program could not be loaded in this browser.\n' +
          'Reload the page; if that does not help, try a current Firefox, Chrome, Edge or Safari.',
    music: 'The intro could not make its music correctly in this browser.\n' +
           'Reload the page, or try another browser.',
    artwork: 'The intro could not paint its pictures correctly in this browser.\n' +
             'Reload the page, or try another browser.',
    start: 'The intro could not start.\nReload the page to try again.',
    stopped: 'The intro stopped because of an error.\nReload the page to try again.',
    memory: 'The browser ran out of memory for the intro.\nClose other tabs and reload the page.',
    at: max => `?at= needs a number of seconds from 0 to ${max}.`,
    keep: max => `?keep= needs a number of seconds (at most ${max} are kept).`,
    loading: 'Loading the intro\u2026',
    composing: 'Composing the music\u2026',
    prompt: touch => touch ? 'The intro is ready: tap the screen or press a key to start it.'
                           : 'The intro is ready: click or press a key to start it.',
    starting: 'Starting the intro\u2026',
    playing: 'The intro is playing, with its music. Escape ends it; F toggles full screen.',
    silent: touch => `No sound is playing: ${touch ? 'tap' : 'click or press a key'} to try again.`,
    ended: 'The intro has ended.',
    captured: seconds => `Showing the intro's picture at ${seconds} seconds.`,
  };

  // The state in words for screen readers; the canvas shows it in pixels.
  function say(text) {
    if (stateText.textContent !== text) stateText.textContent = text;
  }

  // A message in place of the picture; the reload link with the words that
  // ask for a reload.
  function showMessage(text, withAgain = false, withReload = false) {
    loadingBox.style.display = 'none';
    messageText.textContent = text;
    againButton.style.display = withAgain ? 'inline-block' : 'none';
    reloadLink.style.display = withReload ? 'inline' : 'none';
    messageBox.style.display = 'block';
  }

  // The detail stays on the console; the visitor reads plain words.
  function fail(words, detail) {
    if (pageFailed) return;
    pageFailed = true;
    if (detail) console.error(detail);
    intro.errors.push(words);
    if (Module && Module._webFail) Module._webFail();
    document.body.classList.remove('playing');
    view.style.display = 'none';
    silentLine.style.display = 'none';
    showMessage(words, false, /reload/i.test(words));
    say(words);
    releaseWakeLock();
  }

  function setProgress(fraction, text) {
    bar.style.width = Math.round(100 * Math.min(1, fraction)) + '%';
    if (text) {
      loadingText.textContent = text;
      say(text);
    }
  }

  // --- the picture ---------------------------------------------------------------
  function showFrame() {
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(canvas, 0, 0, view.width, view.height);
  }

  // The desktop's two steps for the window in device pixels, as the program
  // plans them: a whole multiple drawn here, the smooth rest by the browser.
  function fitView() {
    if (!Module) return;
    const ratio = window.devicePixelRatio || 1;
    const plan = new Int32Array(Module.HEAPU8.buffer, Module._webPlanScale(
        Math.max(1, Math.round(window.innerWidth * ratio)),
        Math.max(1, Math.round(window.innerHeight * ratio))), 7);
    const [multiple, wholeWidth, wholeHeight, x, y, width, height] = plan;
    view.width = numbers.screenWidth * multiple;
    view.height = numbers.screenHeight * multiple;
    view.style.imageRendering = width === wholeWidth && height === wholeHeight ? 'pixelated' : 'auto';
    view.style.left = x / ratio + 'px';
    view.style.top = y / ratio + 'px';
    view.style.width = width / ratio + 'px';
    view.style.height = height / ratio + 'px';
    showFrame();
  }
  window.addEventListener('resize', fitView);
  window.addEventListener('orientationchange', fitView);

  // Full screen where the browser offers it (prefixed included); elsewhere
  // the page already fills the view.
  function toggleFullScreen() {
    const element = document.documentElement;
    const current = document.fullscreenElement || document.webkitFullscreenElement;
    const call = current ? document.exitFullscreen || document.webkitExitFullscreen
                         : element.requestFullscreen || element.webkitRequestFullscreen;
    if (typeof call !== 'function') return;
    try {
      const done = call.call(current ? document : element);
      // A refusal (no gesture, or none allowed) leaves the page as it is.
      if (done && done.catch) done.catch(() => {});
    } catch (error) {
      console.warn('full screen refused: ' + error.message);
    }
  }

  // The screen stays on while the intro plays, where the browser can.
  let wakeLock = null;
  async function holdWakeLock() {
    if (!navigator.wakeLock || document.visibilityState !== 'visible') return;
    try {
      wakeLock = await navigator.wakeLock.request('screen');
    } catch (error) {
      wakeLock = null;  // refused (power saving, an insecure address): the intro plays on
    }
  }
  function releaseWakeLock() {
    if (wakeLock) wakeLock.release().catch(() => {});
    wakeLock = null;
  }
  document.addEventListener('visibilitychange', () => {
    if (intro.state === 'playing' && !wakeLock) holdWakeLock();
  });

  // A trap or an error inside the running program (its frame loop, the
  // sound's callbacks) reaches the window; the visitor reads plain words.
  window.addEventListener('error', event => {
    if (Module) fail(WORDS.stopped, event.error && event.error.stack || event.message);
  });
  window.addEventListener('unhandledrejection', event => {
    if (Module) fail(WORDS.stopped, String(event.reason && event.reason.stack || event.reason));
  });

  // --- what the browser must offer -------------------------------------------
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail(WORDS.noWasm);
    return;
  }
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (mode === 'live' && !AudioContextClass) {
    fail(WORDS.noAudio);
    return;
  }
  if (location.protocol === 'file:') {
    fail(WORDS.fromDisk);
    return;
  }

  // --- the program: fetched, compiled as it arrives, counted for the bar ---------
  const program = WebAssembly.validate(SIMD_PROBE) ? 'intro' : 'intro-portable';
  intro.program = program;
  const WASM_PART = program + '.wasm', SCRIPT_PART = program + '.js';
  const arrived = {[WASM_PART]: 0, [SCRIPT_PART]: 0};
  let lastArrival = performance.now();
  function countArrival(part, bytes) {
    arrived[part] += bytes;
    lastArrival = performance.now();
    const sum = counts => Object.keys(arrived).reduce((total, name) => total + counts[name], 0);
    const whole = sum(PART_BYTES);
    if (!(whole > 0)) return;  // a page script the build did not write
    setProgress(sum(arrived) / whole);
  }

  // A copy of the response whose body counts what passes through it.
  function countedResponse(response, part) {
    if (!response.body || typeof ReadableStream !== 'function') return response;
    const reader = response.body.getReader();
    const body = new ReadableStream({
      async pull(controller) {
        const {done, value} = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        countArrival(part, value.byteLength);
        controller.enqueue(value);
      },
    });
    return new Response(body, {headers: {'Content-Type': 'application/wasm'}});
  }

  async function fetchPart(part) {
    let response;
    try {
      response = await fetch(part);
    } catch (error) {
      throw {words: WORDS.fetch(part), detail: `${part}: ${error.message}`};
    }
    if (!response.ok) throw {words: WORDS.fetch(part), detail: `${part}: HTTP ${response.status}`};
    return response;
  }

  async function compileProgram() {
    const response = countedResponse(await fetchPart(WASM_PART), WASM_PART);
    try {
      if (typeof WebAssembly.compileStreaming === 'function') {
        return await WebAssembly.compileStreaming(response);
      }
      return await WebAssembly.compile(await response.arrayBuffer());
    } catch (error) {
      throw {words: WORDS.load, detail: WASM_PART + ': ' + error.message};
    }
  }

  function loadScript() {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = SCRIPT_PART;
      script.onload = () => {
        countArrival(SCRIPT_PART, PART_BYTES[SCRIPT_PART]);
        resolve();
      };
      script.onerror = () => reject({words: WORDS.fetch(SCRIPT_PART), detail: SCRIPT_PART + ' did not load'});
      document.body.appendChild(script);
    });
  }

  // An abort with the memory grown to the browser's 2 GiB limit, less the
  // last allocations it may have failed to make.
  function outOfMemory() {
    return Module && Module.HEAPU8 && Module.HEAPU8.length > 2 ** 31 - (64 << 20);
  }

  // A fresh instance of the compiled program: fresh memory, as a new visit.
  async function startProgram() {
    if (typeof window.createIntro !== 'function') {
      throw {words: WORDS.load, detail: SCRIPT_PART + ' defines no createIntro'};
    }
    const instance = await window.createIntro({
      print: text => console.log(text),
      printErr: text => {
        console.error(text);
        intro.errors.push(text);
      },
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports)
            .then(made => receive(made, compiled))
            .catch(error => fail(WORDS.load, WASM_PART + ': ' + error.message));
        return {};
      },
      onAbort: what => fail(outOfMemory() ? WORDS.memory : WORDS.stopped, 'the program stopped: ' + what),
      onFrameShown: showFrame,
    });
    Module = instance;
    window.Module = instance;  // for tests and the console
    numbers = JSON.parse(instance.UTF8ToString(instance._webNumbers()));
    placeFont();
    fitView();
    return instance;
  }

  // The artwork: painted by the program the first time, one asset a task,
  // and checked against the native build's; a later instance on this page is
  // handed those bytes. The font comes first: the loading frame needs it.
  function paintAsset(asset) {
    if (Module._webPaintAsset(asset) !== 0) throw {words: WORDS.artwork, detail: intro.errors.join('\n')};
  }

  function checkArtwork() {
    if (Module._webCheckArtwork() !== 0) throw {words: WORDS.artwork, detail: intro.errors.join('\n')};
  }

  function placeFont() {
    if (artworkBlock) {
      Module.HEAPU8.set(artworkBlock, Module._webArtworkBlock());
      checkArtwork();
      artworkReady = Promise.resolve(true);
      return;
    }
    artworkReady = null;
    paintAsset(Module._webFontAsset());
  }

  async function paintRest() {
    if (artworkReady) return artworkReady;
    const started = performance.now();
    for (let asset = 0; asset < Module._webArtworkAssets(); ++asset) {
      if (asset === Module._webFontAsset()) continue;
      await new Promise(resolve => setTimeout(resolve, 0));
      paintAsset(asset);
    }
    checkArtwork();
    const block = Module._webArtworkBlock();
    artworkBlock = Module.HEAPU8.slice(block, block + numbers.artworkBytes);
    intro.paintMs = performance.now() - started;
    return true;
  }

  // The rest of the artwork after the start line is up, while the visitor
  // reads it; a failure is said at once.
  function paintRestSoon() {
    artworkReady = paintRest().catch(error => {
      fail(error.words || WORDS.artwork, error.detail || String(error));
      return false;
    });
  }

  // The music: composed by the program the first time and checked against the
  // native build's; a later visit on this page reuses those bytes.
  async function placeMusic() {
    if (musicBytes) {
      Module.FS.writeFile('floop.xm', musicBytes);
      return;
    }
    setProgress(1, WORDS.composing);
    const started = performance.now();
    if (Module._webComposeMusic() !== 0) throw {words: WORDS.music, detail: intro.errors.join('\n')};
    intro.composeMs = performance.now() - started;
    intro.musicDigest = Module.UTF8ToString(Module._webMusicDigest());
    musicBytes = Module.FS.readFile('floop.xm');
  }

  function nextPaint() {
    return new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // Rejects once no byte has come for STALL_MS, naming a part still missing.
  function stallWatch() {
    let timer = null;
    const watching = new Promise((resolve, reject) => {
      timer = setInterval(() => {
        if (performance.now() - lastArrival < STALL_MS) return;
        const part = Object.keys(arrived).find(name => !(arrived[name] >= PART_BYTES[name])) || WASM_PART;
        reject({words: WORDS.fetch(part), detail: `${part}: nothing arrived for ${STALL_MS} ms`});
      }, 500);
    });
    return {watching, stop: () => clearInterval(timer)};
  }

  async function loadProgram() {
    const stall = stallWatch();
    let program;
    try {
      [program] = await Promise.race([Promise.all([compileProgram(), loadScript()]), stall.watching]);
    } finally {
      stall.stop();
    }
    compiled = program;
    intro.timings.compiled = performance.now();
    await startProgram();
  }

  async function loadEverything() {
    await loadProgram();
    await paintRest();
    await placeMusic();
    loadingBox.style.display = 'none';
  }

  // --- live --------------------------------------------------------------------
  async function prepareWorklet(context) {
    if (!context.audioWorklet || typeof AudioWorkletNode !== 'function') return null;
    try {
      await context.audioWorklet.addModule('intro_audio.js');
      const node = new AudioWorkletNode(context, 'intro-sound',
                                        {numberOfInputs: 0, outputChannelCount: [2]});
      node.connect(context.destination);
      return {context, node};
    } catch (error) {
      console.warn('no sound worklet, the script-processor node plays: ' + error.message);
      return null;
    }
  }

  // The intro's own loading frame, as soon as the program runs.
  function showLoadingFrame() {
    if (Module._webShowLoading() !== 0) throw {words: WORDS.start, detail: intro.errors.join('\n')};
    loadingBox.style.display = 'none';
    view.style.display = 'block';
    showFrame();
    if (!intro.timings.loadingFrame) intro.timings.loadingFrame = performance.now();
  }

  async function offerStart() {
    showLoadingFrame();
    await nextPaint();
    await placeMusic();
    Module._webOfferStart(touchScreen ? 1 : 0);
    say(WORDS.prompt(touchScreen));
    intro.timings.startLine = performance.now();
    paintRestSoon();
  }

  const start = async () => {
    if (intro.state !== 'waiting') return;
    // Inside the gesture, so that the browser lets the sound start.
    let context = null;
    try {
      context = new AudioContextClass({sampleRate: numbers.outputRate});
      context.resume();
    } catch (error) {
      context = null;  // open tries again, and reports a failure
    }
    holdWakeLock();
    say(WORDS.starting);
    Module._webDropStartLine();
    Module.webAudioContext = context;
    Module.webAudioWorklet = context ? await prepareWorklet(context) : null;
    await nextPaint();  // "loading." shows while the rest starts up
    if (!(await artworkReady)) return;
    if (Module._webStartLive() !== 0) {
      fail(WORDS.start, intro.errors.join('\n'));
      return;
    }
    document.body.classList.add('playing');
    say(WORDS.playing);
    watchSound();
  };

  // --- sound that does not start ---------------------------------------------
  // Where the audio context stays suspended (no sound device, a blocked
  // context), the intro plays on silently; the page says so a second after
  // the start and tries again at the next gesture, until sound is consumed.
  let soundWatch = null;
  function watchSound() {
    const instance = Module;
    clearInterval(soundWatch);
    const startedAt = performance.now();
    soundWatch = setInterval(() => {
      if (Module !== instance || intro.state !== 'playing') {
        clearInterval(soundWatch);
        silentLine.style.display = 'none';
        return;
      }
      const heard = Module._webConsumedBytes() > 0;
      if (heard) {
        clearInterval(soundWatch);
        if (silentLine.style.display === 'block') say(WORDS.playing);
        silentLine.style.display = 'none';
      } else if (performance.now() - startedAt >= SILENCE_CHECK_MS &&
                 silentLine.style.display !== 'block') {
        silentLine.textContent = WORDS.silent(touchScreen);
        silentLine.style.display = 'block';
        intro.silences++;
        say(WORDS.silent(touchScreen));
      }
    }, SILENCE_POLL_MS);
  }

  // Inside a gesture: the browser lets a suspended context resume only then.
  function retrySound() {
    if (silentLine.style.display !== 'block' || !Module || !Module.webAudioContext) return;
    const context = Module.webAudioContext;
    try {
      const resumed = context.resume();
      if (resumed && resumed.catch) resumed.catch(() => {});
    } catch (error) {
      console.warn('the sound could not resume: ' + error.message);
    }
  }

  function onEnded() {
    document.body.classList.remove('playing');
    releaseWakeLock();
    view.style.display = 'none';
    silentLine.style.display = 'none';
    if (document.fullscreenElement || document.webkitFullscreenElement) toggleFullScreen();
    showMessage(WORDS.ended, true);
    say(WORDS.ended);
  }

  async function runLive() {
    await loadProgram();
    await offerStart();
    // Closing the tab: the display reads the close request, the driver exits.
    window.addEventListener('pagehide', () => Module._webEnd());
    window.addEventListener('click', event => {
      retrySound();
      if (event.target !== againButton && event.target !== reloadLink) start();
    });
    window.addEventListener('dblclick', toggleFullScreen);
    window.addEventListener('keydown', event => {
      retrySound();
      if (event.key === 'f' || event.key === 'F') toggleFullScreen();
      if (event.key === 'Escape' && intro.state === 'waiting') {
        Module._webEnd();
        return;
      }
      start();
    });
    Module.onIntroEnded = onEnded;
  }

  // Watch again: a fresh instance of the already compiled program, start-up
  // and the music from the beginning, as a new visit sees them.
  intro.watchAgain = async () => {
    if (intro.state !== 'ended') return;
    messageBox.style.display = 'none';
    try {
      await startProgram();
      await offerStart();
      Module.onIntroEnded = onEnded;
    } catch (error) {
      fail(error.words || WORDS.start, error.detail || String(error));
    }
  };
  againButton.addEventListener('click', () => intro.watchAgain());

  intro.status = () => ({
    state: intro.state,
    stage: intro.state,
    consumedBytes: Module ? Module._webConsumedBytes() : 0,
    row: Module ? Module._webCurrentRow() : 0,
    clock: Module ? Module._webTimelineClock() : 0,
    audioTime: Module && Module.webAudioContext ? Module.webAudioContext.currentTime : null,
    audioState: Module && Module.webAudioContext ? Module.webAudioContext.state : 'none',
    audioNode: Module && Module.webAudioNode ? Module.webAudioNode.constructor.name : 'none',
    wakeLock: wakeLock !== null && !wakeLock.released,
  });

  // --- capture -----------------------------------------------------------------
  function frameInfo() {
    const frame = Module._webCapturedFrames() - 1;
    return {
      frame: frame,
      seconds: frame / numbers.captureFps,
      clock: Module._webTimelineClock(),
      row: Module._webCaptureRow(),
      pixelHash: Module.UTF8ToString(Module._webCapturePixelHash()),
      soundHash: Module.UTF8ToString(Module._webCaptureSoundHash()),
      soundFrames: Module._webCaptureSoundFrames(),
    };
  }

  // Renders on to the frame of the given time and shows it. Captures only go
  // forward: an earlier time needs a fresh page.
  intro.captureTo = async seconds => {
    const frames = Math.round(seconds * numbers.captureFps) + 1;
    if (frames < Module._webCapturedFrames()) {
      throw new Error('the capture is already past ' + seconds + ' s');
    }
    const long = frames > 10 * CAPTURE_CHUNK_FRAMES;
    while (Module._webCaptureUntil(frames, CAPTURE_CHUNK_FRAMES) < frames) {
      if (long) {
        showMessage(`Rendering frame ${Module._webCapturedFrames()} of ${frames}\u2026`);
      }
      await new Promise(resolve => setTimeout(resolve, 0));
    }
    if (long) messageBox.style.display = 'none';
    Module._webCaptureShow();
    intro.frame = frameInfo();
    return intro.frame;
  };

  // The frame's 0x00RRGGBB pixels as little-endian bytes, and the kept sound
  // (16-bit stereo at the output rate, from 0), as copies.
  intro.pixels = () =>
    new Uint8Array(Module.HEAPU8.buffer, Module._webFramebuffer(),
                   numbers.screenWidth * numbers.screenHeight * 4).slice();
  intro.audio = () =>
    new Int16Array(Module.HEAPU8.buffer, Module._webCaptureSound(),
                   Module._webCaptureSoundValues()).slice();

  // A query value as plain decimal seconds; NaN for anything else.
  function decimalSeconds(name) {
    const text = params.get(name);
    return text !== null && PLAIN_DECIMAL.test(text) ? Number(text) : NaN;
  }

  async function runCapture() {
    const seconds = decimalSeconds('at');
    const kept = params.has('keep') ? decimalSeconds('keep') : 0;
    await loadEverything();  // the bounds are the program's
    if (!(seconds <= numbers.maxCaptureSeconds)) {
      fail(WORDS.at(numbers.maxCaptureSeconds));
      return;
    }
    // More than can be kept keeps the most, as the program clamps it.
    if (Number.isNaN(kept)) {
      fail(WORDS.keep(numbers.maxKeptSoundSeconds));
      return;
    }
    view.style.display = 'block';
    const keptSeconds = Math.min(Math.ceil(kept), numbers.maxKeptSoundSeconds);
    if (Module._webStartCapture(keptSeconds) !== 0) throw {words: WORDS.start, detail: intro.errors.join('\n')};
    await intro.captureTo(seconds);
    say(WORDS.captured(seconds));
  }

  // --- measure -----------------------------------------------------------------
  async function runBench() {
    await loadEverything();
    showMessage('measuring one pass \u2026');
    await nextPaint();
    Module.onMeasured = figures => {
      intro.measured = figures;
      console.log('measured: ' + JSON.stringify(figures));
      showMessage(JSON.stringify(figures, null, 1));
    };
    Module._webMeasurePass();
  }

  const run = mode === 'capture' ? runCapture : mode === 'bench' ? runBench : runLive;
  intro.ready = run().catch(error => {
    if (error && error.words) fail(error.words, error.detail);
    else fail(WORDS.start, error && error.stack ? error.stack : String(error));
  });
})();
