// The page around the web edition. It checks what the browser offers, fetches
// the music while the module loads, keeps the canvas at the largest 4:3 size
// the window allows, and runs the intro in one of three modes:
//   index.html            live: the loading frame with its start line, then
//                         the intro from the first click or key
//   index.html?at=SECONDS capture: renders as introcapture does up to that
//                         time, shows that frame and stops (no sound)
//   index.html?bench      measure: one pass timed as bench_frame_pass times it
// window.intro is what tests read: status(), captureTo(), pixels(), audio().
'use strict';

(function () {
  const SCREEN_WIDTH = 512;
  const SCREEN_HEIGHT = 384;
  const OUTPUT_RATE = 44100;
  const CAPTURE_FPS = 60;  // introcapture's default
  // Frames rendered between two breaths of the page during a long capture.
  const CAPTURE_CHUNK_FRAMES = 240;
  const STAGES = ['idle', 'waiting', 'playing', 'capturing', 'ended'];

  const params = new URLSearchParams(location.search);
  const mode = params.has('at') ? 'capture' : params.has('bench') ? 'bench' : 'live';
  const canvas = document.getElementById('screen');  // the intro's own 512 x 384 frame
  const messageBox = document.getElementById('message');

  const intro = {
    mode: mode,
    state: 'loading',  // loading, waiting, starting, playing, ended, captured, measured, failed
    errors: [],
    measured: null,
  };
  window.intro = intro;

  function showMessage(text) {
    messageBox.textContent = text;
    messageBox.style.display = 'block';
  }

  function fail(text) {
    intro.state = 'failed';
    intro.errors.push(text);
    view.style.display = 'none';
    showMessage(text);
  }

  // Each frame to the window as the desktop scales it: blown up by the
  // largest whole multiple that fits (every pixel an even block, drawn here),
  // then smoothly to the largest 4:3 box in the window, centred between black
  // bars (the browser's compositor scales the view's box).
  const view = document.getElementById('view');
  const viewContext = view.getContext('2d', {alpha: false});

  function planScale(screenWidth, screenHeight) {
    const multiple = Math.max(1, Math.min(Math.floor(screenWidth / SCREEN_WIDTH),
                                          Math.floor(screenHeight / SCREEN_HEIGHT)));
    let width = screenWidth, height = screenHeight;
    if (screenWidth * SCREEN_HEIGHT > screenHeight * SCREEN_WIDTH) {
      width = Math.floor((screenHeight * SCREEN_WIDTH * 2 + SCREEN_HEIGHT) / (SCREEN_HEIGHT * 2));
    } else {
      height = Math.floor((screenWidth * SCREEN_HEIGHT * 2 + SCREEN_WIDTH) / (SCREEN_WIDTH * 2));
    }
    return {multiple, x: Math.floor((screenWidth - width) / 2),
            y: Math.floor((screenHeight - height) / 2), width, height};
  }

  function showFrame() {
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(canvas, 0, 0, view.width, view.height);
  }

  // Plans the two steps for the window in device pixels.
  function fitView() {
    const ratio = window.devicePixelRatio || 1;
    const plan = planScale(Math.max(1, Math.round(window.innerWidth * ratio)),
                           Math.max(1, Math.round(window.innerHeight * ratio)));
    view.width = SCREEN_WIDTH * plan.multiple;
    view.height = SCREEN_HEIGHT * plan.multiple;
    const exact = plan.width === view.width && plan.height === view.height;
    view.style.imageRendering = exact ? 'pixelated' : 'auto';
    view.style.left = plan.x / ratio + 'px';
    view.style.top = plan.y / ratio + 'px';
    view.style.width = plan.width / ratio + 'px';
    view.style.height = plan.height / ratio + 'px';
    showFrame();
  }
  window.addEventListener('resize', fitView);
  fitView();

  function toggleFullScreen() {
    const done = document.fullscreenElement ? document.exitFullscreen()
                                            : document.documentElement.requestFullscreen();
    // A refusal (no gesture, or a browser without full screen) leaves the page as it is.
    if (done && done.catch) done.catch(() => {});
  }

  // --- what the browser must offer -------------------------------------------
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which the intro is built as.\n' +
         'A current Firefox, Chrome, Edge or Safari can.');
    return;
  }
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (mode === 'live' && !AudioContextClass) {
    fail('This browser offers no Web Audio, which the intro needs for its music.\n' +
         'A current Firefox, Chrome, Edge or Safari does.');
    return;
  }

  const music = fetch('floop.xm').then(response => {
    if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  });
  music.catch(error => fail('The music (floop.xm) could not be fetched: ' + error.message));

  let runtime = null;
  const runtimeReady = new Promise(resolve => { runtime = resolve; });
  const Module = {
    print: text => console.log(text),
    printErr: text => {
      console.error(text);
      intro.errors.push(text);
      if (intro.state !== 'failed') showMessage(text);  // the first failure tells most
    },
    onRuntimeInitialized: () => runtime(),
    onAbort: what => fail('The intro\'s program (intro.wasm) could not be loaded or run:\n' + what),
    onFrameShown: showFrame,
  };
  window.Module = Module;

  const script = document.createElement('script');
  script.src = 'intro.js';
  script.onerror = () => fail('The intro (intro.js) could not be fetched.');
  document.body.appendChild(script);

  async function installMusic() {
    const bytes = await music;
    Module.FS.writeFile('floop.xm', new Uint8Array(bytes));
  }

  function nextPaint() {
    return new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  function stageName() {
    return STAGES[Module._webStage()] || 'unknown';
  }

  // --- live --------------------------------------------------------------------
  async function runLive() {
    await runtimeReady;
    if (Module._webShowLoading() !== 0) {
      fail(intro.errors.join('\n') || 'The intro could not start.');
      return;
    }
    intro.state = 'waiting';
    Module.onIntroEnded = () => {
      intro.state = 'ended';
      view.style.display = 'none';
      showMessage('The intro has ended. Reload the page to watch it again.');
    };
    // Closing the tab: the display reads the close request, the driver exits.
    window.addEventListener('pagehide', () => Module._webEnd());

    const start = async () => {
      if (intro.state !== 'waiting') return;
      intro.state = 'starting';
      // Inside the gesture, so that the browser lets the sound start.
      try {
        Module.webAudioContext = new AudioContextClass({sampleRate: OUTPUT_RATE});
        Module.webAudioContext.resume();
      } catch (error) {
        Module.webAudioContext = null;  // open tries again, and reports a failure
      }
      Module._webDropStartLine();
      try {
        await installMusic();
      } catch (error) {
        return;  // the fetch has reported it
      }
      await nextPaint();  // "loading." shows while the rest starts up
      if (Module._webStartLive() !== 0) {
        fail(intro.errors.join('\n') || 'The intro could not start.');
        return;
      }
      intro.state = 'playing';
    };
    window.addEventListener('click', start);
    window.addEventListener('dblclick', toggleFullScreen);
    window.addEventListener('keydown', event => {
      if (event.key === 'f' || event.key === 'F') toggleFullScreen();
      if (event.key === 'Escape' && intro.state === 'waiting') {
        Module._webEnd();
        return;
      }
      start();
    });
  }

  intro.status = () => ({
    state: intro.state,
    stage: stageName(),
    consumedBytes: Module._webConsumedBytes(),
    row: Module._webCurrentRow(),
    clock: Module._webTimelineClock(),
    audioTime: Module.webAudioContext ? Module.webAudioContext.currentTime : null,
    audioState: Module.webAudioContext ? Module.webAudioContext.state : 'none',
  });

  // --- capture -----------------------------------------------------------------
  function frameInfo() {
    const frame = Module._webCapturedFrames() - 1;
    return {
      frame: frame,
      seconds: frame / CAPTURE_FPS,
      clock: Module._webTimelineClock(),
      row: Module._webCaptureRow(),
      pixelHash: Module.UTF8ToString(Module._webCapturePixelHash()),
      soundHash: Module.UTF8ToString(Module._webCaptureSoundHash()),
      soundFrames: Module._webCaptureSoundValues() / 2,
    };
  }

  // Renders on to the frame of the given time and shows it. Captures only go
  // forward: an earlier time needs a fresh page.
  intro.captureTo = async seconds => {
    const frames = Math.round(seconds * CAPTURE_FPS) + 1;
    if (frames < Module._webCapturedFrames()) {
      throw new Error('the capture is already past ' + seconds + ' s');
    }
    intro.state = 'capturing';
    while (Module._webCaptureUntil(frames, CAPTURE_CHUNK_FRAMES) < frames) {
      await new Promise(resolve => setTimeout(resolve, 0));
    }
    Module._webCaptureShow();
    intro.state = 'captured';
    intro.frame = frameInfo();
    return intro.frame;
  };

  // The frame's 0x00RRGGBB pixels as little-endian bytes, and every sample
  // of sound so far (16-bit stereo at 44100 Hz), as copies.
  intro.pixels = () =>
    new Uint8Array(Module.HEAPU8.buffer, Module._webFramebuffer(), SCREEN_WIDTH * SCREEN_HEIGHT * 4)
        .slice();
  intro.audio = () =>
    new Int16Array(Module.HEAPU8.buffer, Module._webCaptureSound(),
                   Module._webCaptureSoundValues()).slice();

  async function runCapture() {
    const seconds = Number(params.get('at'));
    if (!(seconds >= 0 && seconds <= 86400)) {
      fail('?at= needs a number of seconds from 0 to 86400.');
      return;
    }
    await runtimeReady;
    await installMusic();
    if (Module._webStartCapture() !== 0) {
      fail(intro.errors.join('\n') || 'The intro could not start.');
      return;
    }
    await intro.captureTo(seconds);
  }

  // --- measure -----------------------------------------------------------------
  async function runBench() {
    await runtimeReady;
    await installMusic();
    showMessage('measuring one pass ...');
    await nextPaint();
    Module.onMeasured = figures => {
      intro.measured = figures;
      intro.state = 'measured';
      console.log('measured: ' + JSON.stringify(figures));
      showMessage(JSON.stringify(figures, null, 1));
    };
    Module._webMeasurePass();
  }

  const run = mode === 'capture' ? runCapture : mode === 'bench' ? runBench : runLive;
  intro.ready = run().catch(error => {
    if (intro.state !== 'failed') fail('The intro could not start: ' + error.message);
  });
})();
