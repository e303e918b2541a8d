// The web edition in headless Chromium, then in headless Firefox: capture-mode
// parity with the native introcapture, the music the page composes against
// the native floop.xm, a short live run through the click, the Esc key,
// watching again and a page close, sound that does not start, the phone
// profile and its rotation, the loading state on a slow network, the size of
// a visit, the words for screen readers, and the page's words for every
// failure, a missing page script and a sub-path without its trailing slash
// included. Firefox runs the tests that need no Chromium-only control (the
// network's byte counts, touch emulation). With --bench it instead prints
// the measuring page's figures; with --measure the start-up timings on the
// browser's network and processor presets.
//
//   node web_test.mjs --site build/web --introcapture PATH --module floop.xm
//                     --golden intro.golden [--modules DIR] [--port N]
//                     [--chromium /usr/bin/chromium] [--firefox /usr/bin/firefox-esr]
//                     [--browsers chromium,firefox] [--bench | --measure]
//
// Serves the site itself on 127.0.0.1 (port 8111 unless --port or
// WEB_TEST_PORT says another; 0 for any free one), gzipped as static hosts
// send it, at / and under the sub-path /invites/ (whose address without the
// slash answers with the page itself, as a host that does not redirect);
// under /plain/ uncompressed, as a host that does not compress.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import zlib from 'node:zlib';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const options = parseArguments(process.argv.slice(2));
const puppeteer = createRequire(path.resolve(options.modules, 'node_modules', 'x.js'))('puppeteer-core');

const SCREEN_WIDTH = 512, SCREEN_HEIGHT = 384;
const CAPTURE_FPS = 60, OUTPUT_RATE = 44100, BYTES_PER_SECOND = OUTPUT_RATE * 4;
const BLOCK_FRAMES = 884;  // the audio output's block at 44100 Hz

let passed = 0, failed = 0;
let browserName = 'chromium';  // the browser the checks run in now
function check(name, ok, detail = '') {
  if (ok) passed++; else failed++;
  const where = browserName === 'chromium' ? '' : `${browserName}: `;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${where}${name}${detail ? ': ' + detail : ''}`);
  return ok;
}

function parseArguments(args) {
  const result = {modules: 'build/web-test', chromium: '/usr/bin/chromium', firefox: '/usr/bin/firefox-esr',
                  browsers: 'chromium,firefox', bench: false, measure: false,
                  port: process.env.WEB_TEST_PORT || '8111'};
  for (let i = 0; i < args.length; ++i) {
    const name = args[i].replace(/^--/, '');
    if (name === 'bench' || name === 'measure') result[name] = true;
    else result[name] = args[++i];
  }
  return result;
}

// --- a static server: plain files, gzipped when the browser takes it ------------
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.png': 'image/png', '.webmanifest': 'application/manifest+json'};
const SUB_PATH = 'invites', PLAIN_PATH = 'plain';
function serve(root) {
  const packed = new Map();
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    if (name === SUB_PATH || name.startsWith(SUB_PATH + '/')) name = name.slice(SUB_PATH.length + 1);
    const plain = name.startsWith(PLAIN_PATH + '/');
    if (plain) name = name.slice(PLAIN_PATH.length + 1);
    const file = path.join(path.resolve(root), name || 'index.html');
    if (!file.startsWith(path.resolve(root)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end('not found');
      return;
    }
    const headers = {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'};
    let body = fs.readFileSync(file);
    if (!plain && /\bgzip\b/.test(request.headers['accept-encoding'] || '') && path.extname(file) !== '.png') {
      if (!packed.has(file)) packed.set(file, zlib.gzipSync(body, {level: 9}));
      body = packed.get(file);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers).end(body);
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(Number(options.port), '127.0.0.1', () => resolve(server));
  });
}

// --- the native reference ---------------------------------------------------------
// introcapture's hash log for frames 0..lastFrame, and its sound for 0..soundFrame.
function nativeCapture(lastFrame, soundFrame) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
  const log = path.join(work, 'hashes.txt'), wav = path.join(work, 'sound.wav');
  const module = options.module;
  execFileSync(options.introcapture, ['--fps', String(CAPTURE_FPS), '--to', ((lastFrame + 1) / CAPTURE_FPS).toFixed(4),
                                      '--module', module, '--hashes', log], {stdio: ['ignore', 'ignore', 'inherit']});
  execFileSync(options.introcapture, ['--fps', String(CAPTURE_FPS), '--to', ((soundFrame + 1) / CAPTURE_FPS).toFixed(4),
                                      '--module', module, '--hashes', path.join(work, 'unused.txt'), '--wav', wav],
               {stdio: ['ignore', 'ignore', 'inherit']});
  const lines = new Map();
  for (const line of fs.readFileSync(log, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [frame, seconds, clock, row, pixels, sound] = line.split(' ');
    lines.set(Number(frame), {seconds, clock, row: Number(row), pixels, sound});
  }
  const wavBytes = fs.readFileSync(wav);
  fs.rmSync(work, {recursive: true});
  return {lines, sound: wavBytes.subarray(wavBytes.indexOf('data') + 8)};
}

// introcapture's pixel hash (run_hashes.cpp), over the bytes the page returns:
// four FNV-1a lanes over 64-bit words, folded bytewise into the first.
function hashPixels(bytes) {
  const MASK = (1n << 64n) - 1n, PRIME = 0x100000001b3n, BASIS = 0xcbf29ce484222325n;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const lanes = [0, 1, 2, 3].map(lane => BASIS + BigInt(lane));
  const words = bytes.byteLength / 8;
  for (let word = 0; word + 4 <= words; word += 4) {
    for (let lane = 0; lane < 4; ++lane) {
      lanes[lane] = ((lanes[lane] ^ view.getBigUint64(8 * (word + lane), true)) * PRIME) & MASK;
    }
  }
  let hash = lanes[0];
  for (const lane of lanes.slice(1)) {
    for (let byte = 0n; byte < 64n; byte += 8n) hash = ((hash ^ ((lane >> byte) & 0xffn)) * PRIME) & MASK;
  }
  return hash.toString(16).padStart(16, '0');
}

// --- the page ------------------------------------------------------------------------
async function openPage(browser, url, setup, viewport = {width: 1024, height: 768}, waitUntil = 'load') {
  const page = await browser.newPage();
  const problems = [], logs = [];
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
    else logs.push(message.text());
  });
  page.on('pageerror', error => problems.push(error.message));
  if (setup) await setup(page);
  await page.setViewport(viewport);
  await page.goto(url, {waitUntil});
  return {page, problems, logs};
}

function waitForState(page, states, timeout = 60000) {
  return page.waitForFunction(wanted => window.intro && wanted.includes(window.intro.state),
                              {timeout, polling: 50}, states);
}

// Waits until the sound device has consumed its first bytes: the stream has
// started, not merely been asked for.
function waitForSound(page, timeout = 20000) {
  return page.waitForFunction(() => window.intro.status().consumedBytes > 0 ||
                                    window.intro.state === 'failed', {timeout, polling: 50});
}

// Waits until the page has painted this many more animation frames, however
// slowly the machine runs them.
function waitForFrames(page, count) {
  return page.evaluate(count => new Promise(resolve => {
    const next = left => left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1));
    next(count);
  }), count);
}

// The canvas as the viewer sees it, and the intro's own frame, read in one go.
function readCanvasAndFrame(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const frame = new Uint32Array(Module.HEAPU8.buffer, Module._webFramebuffer(), 512 * 384);
    let differing = 0, lit = 0, sum = 0;
    for (let i = 0; i < frame.length; ++i) {
      const p = frame[i];
      const expected = [(p >> 16) & 255, (p >> 8) & 255, p & 255, 255];
      for (let c = 0; c < 4; ++c) differing += shown[4 * i + c] !== expected[c] ? 1 : 0;
      const level = shown[4 * i] + shown[4 * i + 1] + shown[4 * i + 2];
      if (level > 0) lit++;
      sum += level;
    }
    return {width: canvas.width, height: canvas.height, differing, lit, mean: sum / frame.length / 3,
            status: window.intro.status()};
  });
}

// At a 1024 x 768 window the view doubles every pixel exactly, as the desktop
// does at twice the picture's size: the count of view pixels that are not
// their source pixel.
function viewDoublesScreen(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen'), view = document.getElementById('view');
    const source = screen.getContext('2d').getImageData(0, 0, 512, 384).data;
    const shown = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
    if (view.width !== 1024 || view.height !== 768) return -1;
    let differing = 0;
    for (let y = 0; y < 768; ++y) for (let x = 0; x < 1024; ++x) {
      const s = 4 * (512 * (y >> 1) + (x >> 1)), v = 4 * (1024 * y + x);
      if (shown[v] !== source[s] || shown[v + 1] !== source[s + 1] || shown[v + 2] !== source[s + 2]) differing++;
    }
    return differing;
  });
}

function base64Of(page, what) {
  return page.evaluate(what => {
    const array = what === 'pixels' ? window.intro.pixels() : window.intro.audio();
    const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, what);
}

function sameLine(info, expected) {
  return expected && info.pixelHash === expected.pixels && info.soundHash === expected.sound &&
         info.row === expected.row && info.clock.toFixed(4) === expected.clock;
}

function describe(info, expected) {
  return `web ${info.clock.toFixed(4)} ${info.row} ${info.pixelHash} ${info.soundHash}, native ` +
         (expected ? `${expected.clock} ${expected.row} ${expected.pixels} ${expected.sound}` : 'none');
}

// Capture parity, in the program the browser picks; setup and label run it
// again in the portable program (a browser without WebAssembly SIMD).
async function testCapture(browser, base, setup = null, label = 'capture') {
  const table = fs.readFileSync(options.golden, 'utf8').split('\n')
                    .filter(line => line && !line.startsWith('#'))
                    .map(line => ({frame: Number(line.split(' ')[0]), what: line.split(' | ')[1] || ''}));
  const SOUND_CHECK_FRAME = 180;  // three seconds of sound compared sample by sample
  const lastFrame = Math.max(...table.map(entry => entry.frame));
  const native = nativeCapture(lastFrame, SOUND_CHECK_FRAME);

  const {page, problems} = await openPage(browser, `${base}/index.html?at=0&keep=4`, setup);
  await waitForState(page, ['captured', 'failed']);
  let matching = 0;
  const frames = [...new Set([...table.map(entry => entry.frame), SOUND_CHECK_FRAME])].sort((a, b) => a - b);
  for (const frame of frames) {
    const info = await page.evaluate(seconds => window.intro.captureTo(seconds), frame / CAPTURE_FPS);
    const expected = native.lines.get(frame);
    const entry = table.find(entry => entry.frame === frame);
    if (sameLine(info, expected) && info.frame === frame) matching++;
    else check(`${label} frame ${frame} (${entry ? entry.what : 'sound check'})`, false, describe(info, expected));
    if (frame !== SOUND_CHECK_FRAME) continue;
    const sound = Buffer.from(await base64Of(page, 'audio'), 'base64');
    check(`${label}: the sound of the first 3 s equals introcapture's WAV sample for sample`,
          sound.length === native.sound.length && sound.equals(native.sound),
          `${sound.length} bytes against ${native.sound.length}`);
    const pixels = Buffer.from(await base64Of(page, 'pixels'), 'base64');
    check(`${label}: the returned pixels are the frame that was hashed`, hashPixels(pixels) === expected.pixels);
    const canvas = await readCanvasAndFrame(page);
    check(`${label}: the canvas shows that frame, opaque, at 512 x 384`,
          canvas.differing === 0 && canvas.width === SCREEN_WIDTH && canvas.height === SCREEN_HEIGHT,
          `${canvas.differing} differing channel values`);
    const viewDiffering = await viewDoublesScreen(page);
    check(`${label}: the window shows it at twice its size, every pixel an even 2 x 2 block`,
          viewDiffering === 0, `${viewDiffering} view pixels differ (-1: the view is not 1024 x 768)`);
  }
  check(`${label}: ${frames.length} frames (title, invitation, closing, fades, the wrap) equal introcapture's`,
        matching === frames.length, `${matching} of ${frames.length}`);
  check(`${label}: no error on the console`, problems.length === 0, problems.join(' | '));
  await page.close();

  // A fresh page straight at a later time.
  const direct = await openPage(browser, `${base}/index.html?at=60`, setup);
  await waitForState(direct.page, ['captured', 'failed']);
  const info = await direct.page.evaluate(() => window.intro.frame);
  const expected = native.lines.get(3600);
  check(`${label}: index.html?at=60 shows frame 3600 as introcapture renders it`,
        info && info.frame === 3600 && sameLine(info, expected), info ? describe(info, expected) : 'no frame');
  await direct.page.close();
  return native;
}

// The native row of the block being heard at a sound position, from the
// capture's frames (each frame's row is that of the block at its start).
function nativeRowAt(native, soundFrame) {
  const block = Math.floor(soundFrame / BLOCK_FRAMES);
  for (const [frame, line] of native.lines) {
    if (Math.floor(Math.floor(frame * OUTPUT_RATE / CAPTURE_FPS) / BLOCK_FRAMES) === block) return line.row;
  }
  return undefined;
}

// Three seconds of play: the sound device consumes in step with the audio
// clock and the wall clock, the timeline follows, and the row is the one the
// native capture hears at that sound position.
async function checkInStep(page, native, label) {
  // Firefox opens its sound stream about a second after the gesture.
  await waitForSound(page);
  const first = await page.evaluate(() => ({status: window.intro.status(), now: performance.now()}));
  await new Promise(resolve => setTimeout(resolve, 3000));
  const second = await page.evaluate(() => ({status: window.intro.status(), now: performance.now()}));
  const wallSeconds = (second.now - first.now) / 1000;
  const audioSeconds = second.status.audioTime - first.status.audioTime;
  const consumedSeconds = (second.status.consumedBytes - first.status.consumedBytes) / BYTES_PER_SECOND;
  const clockSeconds = (second.status.clock - first.status.clock) / 0.0006 / 1000;
  check(`${label}: the sound device consumes in step with the audio clock and the wall clock`,
        second.status.audioState === 'running' && Math.abs(consumedSeconds - audioSeconds) < 0.1 &&
        Math.abs(consumedSeconds - wallSeconds) < 0.25,
        `consumed ${consumedSeconds.toFixed(3)} s, audio clock ${audioSeconds.toFixed(3)} s, wall ${wallSeconds.toFixed(3)} s`);
  check(`${label}: the timeline follows the wall clock`, Math.abs(clockSeconds - wallSeconds) < 0.25,
        `timeline ${clockSeconds.toFixed(3)} s, wall ${wallSeconds.toFixed(3)} s`);
  check(`${label}: the sound started without a word of silence`,
        (await page.evaluate(() => window.intro.silences)) === 0);
  const rows = [first, second].map(s => [s.status.row, nativeRowAt(native, s.status.consumedBytes / 4)]);
  check(`${label}: the row is the one introcapture hears at the same sound position`,
        rows.every(([live, expected]) => live === expected), rows.map(([l, e]) => `${l} vs ${e}`).join(', '));
  return second.status;
}

function readLoadingFrame(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const extent = (top, bottom) => {  // lit columns of a band of rows
      let left = 512, right = -1, lit = 0;
      for (let y = 0; y < 384; ++y) for (let x = 0; x < 512; ++x) {
        if (data[4 * (512 * y + x)] === 0) continue;
        lit++;
        if (y >= top && y <= bottom) { left = Math.min(left, x); right = Math.max(right, x); }
      }
      return {left, right, lit};
    };
    return {word: extent(187, 196), line: extent(207, 216), all: extent(0, -1).lit};
  });
}

const DEPRECATED_NODE = /ScriptProcessorNode/;

async function testLive(browser, base, native) {
  const {page, problems, logs} = await openPage(browser, `${base}/index.html`);
  await waitForState(page, ['waiting', 'failed'], 20000);
  const loading = await readLoadingFrame(page);
  const lineWidth = loading.line.right - loading.line.left + 1;
  check('live: the loading frame shows "loading." and the start line below it, centred',
        loading.word.right > loading.word.left && lineWidth > 150 && lineWidth < 180 &&
        Math.abs((loading.line.left + loading.line.right) / 2 - 256) < 4,
        `start line columns ${loading.line.left}..${loading.line.right}`);
  const waited = await page.evaluate(() => window.intro.status());
  await waitForFrames(page, 30);
  check('live: nothing starts before the click', (await page.evaluate(() => window.intro.state)) === 'waiting' &&
        waited.consumedBytes === 0);
  const pointerWaiting = await page.evaluate(() => getComputedStyle(document.getElementById('view')).cursor);

  await page.mouse.click(512, 384);
  await waitForState(page, ['playing', 'failed'], 20000);
  const playing = await checkInStep(page, native, 'live');
  const pointerPlaying = await page.evaluate(() => getComputedStyle(document.getElementById('view')).cursor);
  check('live: the pointer shows over the start line and hides over the playing intro',
        pointerWaiting !== 'none' && pointerPlaying === 'none', `${pointerWaiting}, then ${pointerPlaying}`);
  check('live: the sound goes through the audio worklet, with no deprecation warning',
        playing.audioNode === 'AudioWorkletNode' && !logs.some(line => DEPRECATED_NODE.test(line)),
        `${playing.audioNode}; ${logs.filter(line => DEPRECATED_NODE.test(line)).join(' | ')}`);
  const canvas = await readCanvasAndFrame(page);
  check('live: the canvas shows the intro\'s frame of the title phase',
        canvas.differing === 0 && canvas.status.clock < 20 && canvas.lit > 0.5 * SCREEN_WIDTH * SCREEN_HEIGHT,
        `clock ${canvas.status.clock.toFixed(2)}, ${canvas.differing} differing values, ${canvas.lit} lit pixels`);
  const lockHeld = await page.evaluate(() => window.intro.status().wakeLock);
  await page.keyboard.press('Escape');
  await waitForState(page, ['ended', 'failed'], 5000).catch(() => {});
  const ended = await page.evaluate(() => window.intro.status());
  check('live: the screen is kept on while it plays and let go at the end', lockHeld && !ended.wakeLock,
        `held while playing: ${lockHeld}, after Esc: ${ended.wakeLock}`);
  check('live: Esc ends the intro: exit line written, sound closed', ended.stage === 'ended' &&
        ended.audioState === 'none' && logs.some(line => line.includes('saatanan ikkuna')),
        JSON.stringify(ended));

  // Watch again: a fresh start-up, the music from the beginning, no reload.
  const navigations = [];
  page.on('framenavigated', frame => navigations.push(frame.url()));
  const offered = await page.evaluate(() => {
    const button = document.getElementById('again');
    return {shown: button.offsetParent !== null, text: document.getElementById('message-text').textContent,
            pointer: getComputedStyle(button).cursor};
  });
  check('live: the end offers "Watch again", with the pointer shown', offered.shown && offered.pointer === 'pointer',
        JSON.stringify(offered));
  await page.click('#again');
  await waitForState(page, ['waiting', 'failed'], 20000);
  const again = await readLoadingFrame(page);
  await page.mouse.click(512, 384);
  await waitForState(page, ['playing', 'failed'], 20000);
  await waitForSound(page).catch(() => {});
  const replay = await page.evaluate(() => window.intro.status());
  check('live: watch again starts from the loading frame and the music\'s beginning, without a reload',
        navigations.length === 0 && again.line.right > again.line.left && replay.state === 'playing' &&
        replay.row <= 12 && replay.clock < 1.5 && replay.consumedBytes > 0,
        `${navigations.length} navigations, ${JSON.stringify(replay)}`);
  await page.keyboard.press('Escape');
  await waitForState(page, ['ended', 'failed'], 5000).catch(() => {});
  check('live: no error on the console', problems.length === 0, problems.join(' | '));
  await page.close();

  // A browser without worklets: the script-processor node, still in step.
  const old = await openPage(browser, `${base}/index.html`,
                             page => page.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; }));
  await waitForState(old.page, ['waiting', 'failed'], 20000);
  await old.page.mouse.click(512, 384);
  await waitForState(old.page, ['playing', 'failed'], 20000);
  const fallback = await checkInStep(old.page, native, 'live without worklets');
  check('live without worklets: the script-processor node plays', fallback.audioNode === 'ScriptProcessorNode',
        fallback.audioNode);
  await old.page.close();

  // Closing the tab: the page-hide event is the close request.
  const closing = await openPage(browser, `${base}/index.html`);
  await waitForState(closing.page, ['waiting', 'failed'], 20000);
  await closing.page.keyboard.press('KeyF');
  await waitForState(closing.page, ['playing', 'failed'], 20000);
  const fullScreen = await closing.page.evaluate(() => document.fullscreenElement !== null);
  await closing.page.mouse.click(100, 100, {clickCount: 2});
  await closing.page.waitForFunction(() => document.fullscreenElement === null, {timeout: 2000}).catch(() => {});
  const windowed = await closing.page.evaluate(() => document.fullscreenElement === null);
  check('live: F starts it and toggles full screen, a double click toggles it back', fullScreen && windowed,
        `full screen after F: ${fullScreen}, windowed after the double click: ${windowed}`);
  await closing.page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  const afterClose = await closing.page.evaluate(() => window.intro.status());
  check('live: closing the page ends it', afterClose.stage === 'ended' &&
        closing.logs.some(line => line.includes('saatanan ikkuna')), JSON.stringify(afterClose));
  await closing.page.close();

  // A browser with only the prefixed calls, as Safari had them.
  const prefixed = await openPage(browser, `${base}/index.html`, page => page.evaluateOnNewDocument(() => {
    const request = Element.prototype.requestFullscreen, exit = Document.prototype.exitFullscreen;
    const current = Object.getOwnPropertyDescriptor(Document.prototype, 'fullscreenElement').get;
    Element.prototype.webkitRequestFullscreen = request;
    Document.prototype.webkitExitFullscreen = exit;
    Object.defineProperty(Document.prototype, 'webkitFullscreenElement', {get: current});
    delete Element.prototype.requestFullscreen;
    delete Document.prototype.exitFullscreen;
    Object.defineProperty(Document.prototype, 'fullscreenElement', {get: () => undefined});
  }));
  await waitForState(prefixed.page, ['waiting', 'failed'], 20000);
  await prefixed.page.keyboard.press('KeyF');
  await waitForState(prefixed.page, ['playing', 'failed'], 20000);
  const prefixedFull = await prefixed.page.evaluate(() => document.webkitFullscreenElement != null);
  check('live: with only the prefixed call, F still goes full screen, without an error',
        prefixedFull && prefixed.problems.length === 0, `full screen: ${prefixedFull}; ${prefixed.problems.join(' | ')}`);
  await prefixed.page.close();
}

// A phone: 390 x 844 CSS pixels, touch, portrait then landscape; turned
// sideways and back, waiting and playing, it is exactly as it was.
async function testPhone(browser, base) {
  const portrait = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
  const landscape = {...portrait, width: 844, height: 390};
  const noFullScreen = page => page.evaluateOnNewDocument(() => {
    for (const target of [Element.prototype, Document.prototype]) {
      for (const name of ['requestFullscreen', 'webkitRequestFullscreen', 'exitFullscreen', 'webkitExitFullscreen']) {
        delete target[name];
      }
    }
  });
  const {page, problems} = await openPage(browser, `${base}/index.html`, noFullScreen, portrait);
  await waitForState(page, ['waiting', 'failed'], 20000);
  const loading = await readLoadingFrame(page);
  const lineWidth = loading.line.right - loading.line.left + 1;
  const upright = await phoneLayout(page);
  // "tap or press a key to start" is 27 characters of 6 columns less the last gap.
  check('phone: the start line asks for a tap', lineWidth >= 150 && lineWidth < 165,
        `start line columns ${loading.line.left}..${loading.line.right}`);
  check('phone: in portrait the picture takes the whole width, with a hint to turn the phone',
        Math.abs(upright.view.width - 390) <= 1 && /Turn the phone/.test(upright.hint), JSON.stringify(upright));
  await checkTurnedAndBack(page, portrait, landscape, upright, 'waiting');
  await page.touchscreen.tap(195, 422);
  await waitForState(page, ['playing', 'failed'], 20000);
  check('phone: a tap starts it', (await page.evaluate(() => window.intro.state)) === 'playing');
  await page.touchscreen.tap(195, 422);
  await page.touchscreen.tap(195, 422);
  await page.evaluate(() => window.dispatchEvent(new MouseEvent('dblclick', {bubbles: true})));
  await checkTurnedAndBack(page, portrait, landscape, await phoneLayout(page), 'playing');
  check('phone: no error without a full-screen call, the intro still playing',
        problems.length === 0 && (await page.evaluate(() => window.intro.state)) === 'playing', problems.join(' | '));
  await page.close();
}

// What a turn of the phone could disturb: the zoom, the layout's width, the
// picture's box and the hint's place and size.
function phoneLayout(page) {
  return page.evaluate(() => {
    const box = element => {
      const r = element.getBoundingClientRect();
      return {left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height)};
    };
    const hint = document.getElementById('turn');
    return {scale: window.visualViewport ? visualViewport.scale : 1, layoutWidth: innerWidth,
            scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
            view: box(document.getElementById('view')), hint: hint.offsetParent !== null ? hint.textContent : '',
            hintBox: box(hint), hintSize: getComputedStyle(hint).fontSize};
  });
}

// Waits until a layout settles (two equal readings after a resize).
async function settledLayout(page) {
  let last = null;
  for (let i = 0; i < 40; ++i) {
    const now = JSON.stringify(await phoneLayout(page));
    if (now === last) return JSON.parse(now);
    last = now;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  return JSON.parse(last);
}

async function checkTurnedAndBack(page, portrait, landscape, before, when) {
  await page.setViewport(landscape);
  const sideways = await settledLayout(page);
  check(`phone (${when}): turned sideways the picture fills the landscape view and the hint goes`,
        Math.abs(sideways.view.height - 390) <= 1 && sideways.hint === '' && sideways.scale === 1 &&
        sideways.scrollWidth <= sideways.layoutWidth, JSON.stringify(sideways));
  await page.setViewport(portrait);
  const back = await settledLayout(page);
  check(`phone (${when}): turned back upright the page is exactly as it was, at scale 1 and no wider`,
        JSON.stringify(back) === JSON.stringify(before) && back.scale === 1 && back.layoutWidth === 390 &&
        back.scrollWidth <= 390, `before ${JSON.stringify(before)}, after ${JSON.stringify(back)}`);
}

// The live page in a browser without the Chromium-only controls: the loading
// frame with its start line, the click, the sound in step, Esc.
async function testLiveStart(browser, base, native) {
  const {page, problems, logs} = await openPage(browser, `${base}/index.html`);
  await waitForState(page, ['waiting', 'failed'], 30000);
  const loading = await readLoadingFrame(page);
  check('live: the loading frame shows "loading." and the start line below it',
        loading.word.right > loading.word.left && loading.line.right - loading.line.left > 150,
        JSON.stringify(loading));
  await page.mouse.click(512, 384);
  await waitForState(page, ['playing', 'failed'], 20000);
  await checkInStep(page, native, 'live');
  await page.keyboard.press('Escape');
  await waitForState(page, ['ended', 'failed'], 5000).catch(() => {});
  check('live: Esc ends the intro with its exit line, and nothing went wrong',
        (await page.evaluate(() => window.intro.state)) === 'ended' &&
        logs.some(line => line.includes('saatanan ikkuna')) && problems.length === 0, problems.join(' | '));
  await page.close();
}

// A context that stays suspended (no sound device, a blocked context): the
// picture goes on, one line says so, and the next gesture brings the sound.
async function testSilentSound(browser, base) {
  const blockSound = page => page.evaluateOnNewDocument(() => {
    window.soundBlocked = true;
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(options) {
        super(options);
        if (window.soundBlocked) this.suspend();
      }
      resume() {
        return window.soundBlocked ? Promise.resolve() : super.resume();
      }
    };
  });
  const {page, problems} = await openPage(browser, `${base}/index.html`, blockSound);
  await waitForState(page, ['waiting', 'failed'], 30000);
  await page.mouse.click(512, 384);
  await waitForState(page, ['playing', 'failed'], 20000);
  const said = await page.waitForFunction(() => document.getElementById('silent').offsetParent !== null,
                                          {timeout: 6000, polling: 50}).then(() => true, () => false);
  const silent = await page.evaluate(() => ({line: document.getElementById('silent').textContent,
                                             spoken: document.getElementById('state').textContent,
                                             status: window.intro.status()}));
  // The picture going on: its clock moves past the one read with the line.
  await page.waitForFunction(clock => window.intro.status().clock > clock, {timeout: 5000, polling: 50},
                             silent.status.clock).catch(() => {});
  const later = await page.evaluate(() => window.intro.status());
  check('silent sound: two seconds after the start one line says no sound is playing, the picture going on',
        said && /No sound is playing/.test(silent.line) && silent.spoken === silent.line &&
        silent.status.consumedBytes === 0 && later.state === 'playing' && later.clock > silent.status.clock,
        JSON.stringify({silent, later}));
  await page.evaluate(() => { window.soundBlocked = false; });
  await page.mouse.click(300, 300);
  const back = await page.waitForFunction(
      () => document.getElementById('silent').offsetParent === null && window.intro.status().consumedBytes > 0,
      {timeout: 5000, polling: 50}).then(() => true, () => false);
  const after = await page.evaluate(() => ({status: window.intro.status(),
                                            spoken: document.getElementById('state').textContent}));
  check('silent sound: the next click tries again; the sound plays and the line goes',
        back && after.status.audioState === 'running' && /is playing/.test(after.spoken) && problems.length === 0,
        JSON.stringify(after) + ' ' + problems.join(' | '));
  await page.close();
}

// Turning a window (no phone emulation here): sideways and back, waiting and
// playing, the page is as it was.
async function testRotation(browser, base) {
  const portrait = {width: 390, height: 844}, landscape = {width: 844, height: 390};
  const {page, problems} = await openPage(browser, `${base}/index.html`, null, portrait);
  await waitForState(page, ['waiting', 'failed'], 30000);
  await checkTurnedAndBack(page, portrait, landscape, await settledLayout(page), 'waiting');
  await page.mouse.click(195, 422);
  await waitForState(page, ['playing', 'failed'], 20000);
  await checkTurnedAndBack(page, portrait, landscape, await settledLayout(page), 'playing');
  check('rotation: no error', problems.length === 0, problems.join(' | '));
  await page.close();
}

// Parts that do not arrive, and the sub-path with and without its slash.
async function testMissingParts(browser, base) {
  const intercept = (part, answer) => async page => {
    await page.setRequestInterception(true);
    page.on('request', request => {
      if (!request.url().split('?')[0].endsWith(part)) request.continue();
      else if (answer) request.respond(answer);
      // else: never answered, as a stalled host
    });
  };
  const cases = [
    {name: 'the page script answering 404', setup: intercept('intro_page.js', {status: 404, body: 'not found'})},
    {name: 'the page script never arriving', setup: intercept('intro_page.js', null)},
  ];
  for (const test of cases) {
    // A part that never arrives holds the load event back for good.
    const {page} = await openPage(browser, `${base}/index.html`, test.setup, undefined, 'domcontentloaded');
    const shown = await page.waitForFunction(() => document.getElementById('missing').offsetParent !== null,
                                             {timeout: 15000, polling: 100}).then(() => true, () => false);
    const seen = await page.evaluate(() => ({
      text: document.getElementById('missing').textContent.replace(/\s+/g, ' ').trim(),
      link: (document.querySelector('#missing a') || {}).href, here: location.href,
      loading: getComputedStyle(document.getElementById('loading')).display,
      spoken: document.getElementById('state').textContent.replace(/\s+/g, ' ').trim()}));
    check(`missing: ${test.name}: the document says so in place of the loading line, with a reload link`,
          shown && /could not be downloaded/.test(seen.text) && seen.link === seen.here && seen.loading === 'none' &&
          seen.spoken === seen.text, JSON.stringify(seen));
    await page.close();
  }
  // The program never arriving: the page script says so once it stalls.
  const stalled = await openPage(browser, `${base}/index.html`, intercept('intro.wasm', null), undefined,
                                 'domcontentloaded');
  await waitForState(stalled.page, ['failed'], 20000).catch(() => {});
  const said = await stalled.page.evaluate(() => ({text: document.getElementById('message-text').textContent,
                                                   reload: document.getElementById('reload').offsetParent !== null}));
  check('missing: the program never arriving is said once nothing has come for a while, with a reload link',
        /\(intro\.wasm\) could not be downloaded/.test(said.text) && said.reload, JSON.stringify(said));
  await stalled.page.close();
  for (const address of [`${base}/${SUB_PATH}/`, `${base}/${SUB_PATH}`]) {
    const {page, problems} = await openPage(browser, `${address}?at=1`);
    await waitForState(page, ['captured', 'failed'], 30000).catch(() => {});
    const state = await page.evaluate(() => window.intro ? window.intro.state : 'no page script');
    check(`missing: ${address.slice(base.length)} finds its parts`, state === 'captured' && problems.length === 0,
          `${state} ${problems.join(' | ')}`);
    await page.close();
  }
}

// The words for screen readers: the state in a polite live region through
// loading, the prompt, playing and the end; the canvas labelled; with
// JavaScript off, only the no-JavaScript message.
async function testSpoken(browser, base) {
  const {page, problems} = await openPage(browser, `${base}/index.html`);
  const spoken = () => page.evaluate(() => document.getElementById('state').textContent);
  const region = await page.evaluate(() => {
    const state = document.getElementById('state');
    return {live: state.getAttribute('aria-live'), label: document.getElementById('view').getAttribute('aria-label')};
  });
  await waitForState(page, ['waiting', 'failed'], 30000);
  const prompt = await spoken();
  await page.keyboard.press('Enter');
  await waitForState(page, ['playing', 'failed'], 20000);
  const playing = await spoken();
  await page.keyboard.press('Escape');
  await waitForState(page, ['ended', 'failed'], 5000).catch(() => {});
  const ended = await spoken();
  check('spoken: a polite live region says the prompt, playing and the end; the canvas has a label',
        region.live === 'polite' && /\S/.test(region.label || '') && /click or press a key to start/.test(prompt) &&
        /is playing/.test(playing) && /has ended/.test(ended) && problems.length === 0,
        JSON.stringify({region, prompt, playing, ended}));
  await page.close();
  if (browserName !== 'chromium') return;  // JavaScript is switched off through Chromium's own control
  const off = await openPage(browser, `${base}/index.html`, page => page.setJavaScriptEnabled(false));
  const shown = await off.page.evaluate(() =>
      [...document.body.querySelectorAll('*')].filter(element => element.offsetParent !== null && element.children.length === 0 &&
                                                                 element.textContent.trim() !== '')
          .map(element => element.textContent.trim()));
  check('spoken: with JavaScript off only the no-JavaScript message shows',
        shown.length === 1 && /JavaScript turned off/.test(shown[0]), JSON.stringify(shown));
  await off.page.close();
}

// A shared link's card: title, description, preview image and icon, each there.
async function testSharing(browser, base) {
  const {page} = await openPage(browser, `${base}/index.html?at=0`);
  const head = await page.evaluate(() => {
    const meta = name => (document.querySelector(`meta[property="${name}"], meta[name="${name}"]`) || {}).content;
    return {title: document.title, description: meta('description'), ogTitle: meta('og:title'),
            ogDescription: meta('og:description'), image: meta('og:image'),
            icon: (document.querySelector('link[rel="icon"]') || {}).href,
            icons: [...document.querySelectorAll('link[rel="icon"], link[rel="apple-touch-icon"]')]
                .map(link => ({href: link.href, sizes: link.getAttribute('sizes')})),
            manifest: (document.querySelector('link[rel="manifest"]') || {}).href,
            theme: meta('theme-color')};
  });
  const fetched = await Promise.all([head.image, head.icon].map(async url => {
    const response = url ? await fetch(new URL(url, base)) : null;
    if (!response || !response.ok) return null;
    const bytes = Buffer.from(await response.arrayBuffer());
    return {type: response.headers.get('content-type'), width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20)};
  }));
  check('sharing: the page has a title, a description and link-preview tags',
        /Tarvex2001/.test(head.title) && head.description && head.ogTitle && head.ogDescription,
        JSON.stringify(head));
  check('sharing: the preview is a 512 x 384 picture of the title and the icon a 32 x 32 one',
        fetched[0] && fetched[0].type === 'image/png' && fetched[0].width === 512 && fetched[0].height === 384 &&
        fetched[1] && fetched[1].width === 32 && fetched[1].height === 32, JSON.stringify(fetched));
  const iconSizes = await Promise.all(head.icons.map(async icon => {
    const response = await fetch(icon.href);
    const bytes = Buffer.from(await response.arrayBuffer());
    return response.ok && `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}` === icon.sizes ? icon.sizes : 'wrong';
  }));
  check('sharing: every icon says its size truly, 192 and 512 among them',
        !iconSizes.includes('wrong') && iconSizes.includes('192x192') && iconSizes.includes('512x512'),
        JSON.stringify(head.icons) + ' ' + iconSizes.join(' '));
  const manifestResponse = head.manifest ? await fetch(head.manifest) : null;
  const manifest = manifestResponse && manifestResponse.ok ? await manifestResponse.json() : {};
  const manifestIcons = await Promise.all((manifest.icons || []).map(async icon => {
    const response = await fetch(new URL(icon.src, head.manifest));
    const bytes = Buffer.from(await response.arrayBuffer());
    return response.ok && `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}` === icon.sizes ? icon.sizes : 'wrong';
  }));
  check('sharing: a manifest with the theme colour, full screen, and icons of 192 and 512',
        manifest.theme_color === head.theme && manifest.display === 'fullscreen' && manifest.start_url &&
        manifestIcons.includes('192x192') && manifestIcons.includes('512x512') && !manifestIcons.includes('wrong') &&
        manifestResponse.headers.get('content-type') === 'application/manifest+json',
        JSON.stringify(manifest) + ' ' + manifestIcons.join(' '));
  await page.close();
}

// The music the page composes is the native build's floop.xm, byte for byte.
function fnv1a(bytes) {
  const MASK = (1n << 64n) - 1n, PRIME = 0x100000001b3n;
  let hash = 0xcbf29ce484222325n;
  for (const byte of bytes) hash = ((hash ^ BigInt(byte)) * PRIME) & MASK;
  return hash.toString(16).padStart(16, '0');
}

// One visit as the browser counts it: the bytes on the wire of every part,
// gzipped as static hosts send them.
async function visitTransfer(browser, url, conditions, cpuRate) {
  const page = await browser.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.setCacheDisabled', {cacheDisabled: true});
  if (conditions) await client.send('Network.emulateNetworkConditions', {offline: false, ...conditions});
  if (cpuRate) await client.send('Emulation.setCPUThrottlingRate', {rate: cpuRate});
  const names = new Map(), parts = {};
  client.on('Network.requestWillBeSent', event => names.set(event.requestId, event.request.url.split('/').pop().split('?')[0]));
  client.on('Network.loadingFinished', event => {
    const name = names.get(event.requestId) || '?';
    parts[name] = (parts[name] || 0) + event.encodedDataLength;
  });
  await page.setViewport({width: 1024, height: 768});
  // Not waiting for the load event: the parts are still arriving then.
  await page.goto(url, {waitUntil: 'domcontentloaded'});
  return {page, parts};
}

// A visit up to the start line, gzipped and from a host that does not
// compress: its bytes on the wire, part by part.
async function visitBytes(browser, url) {
  const {page, parts} = await visitTransfer(browser, url);
  await waitForState(page, ['waiting', 'failed'], 30000);
  await page.waitForNetworkIdle({idleTime: 200, timeout: 30000});
  const total = Object.values(parts).reduce((sum, bytes) => sum + bytes, 0);
  const listing = Object.entries(parts).map(([name, bytes]) => `${name} ${(bytes / 1000).toFixed(1)} KB`).join(', ');
  return {page, total, listing, state: await page.evaluate(() => window.intro.state)};
}

async function testDownload(browser, base) {
  for (const [how, address, limit] of [['gzipped', `${base}/index.html`, 300], ['uncompressed', `${base}/${PLAIN_PATH}/index.html`, 700]]) {
    const visit = await visitBytes(browser, address);
    console.log(`transfer (${how}): ${visit.listing}; total ${(visit.total / 1000).toFixed(1)} KB`);
    check(`download: a visit up to the start line transfers at most ${limit} KB ${how}`,
          visit.state === 'waiting' && visit.total > 0 && visit.total <= limit * 1000, `${(visit.total / 1000).toFixed(1)} KB`);
    await visit.page.close();
  }
  const {page} = await openPage(browser, `${base}/index.html`);
  await waitForState(page, ['waiting', 'failed'], 30000);
  const music = await page.evaluate(() => ({digest: window.intro.musicDigest,
                                            bytes: Module.FS.stat('floop.xm').size}));
  const native = fs.readFileSync(options.module);
  check('download: the music the page composed is the native floop.xm byte for byte',
        music.digest === fnv1a(native) && music.bytes === native.length,
        `${music.digest} (${music.bytes} bytes) against ${fnv1a(native)} (${native.length} bytes)`);
  await page.close();
}

// The browser's "Fast 3G" and "Fast 4G" presets (bytes per second, ms).
const PRESETS = {
  'Fast 3G': {downloadThroughput: 1.6 * 1000 * 1000 / 8 * 0.9, uploadThroughput: 750 * 1000 / 8 * 0.9, latency: 150 * 3.75},
  'Fast 4G': {downloadThroughput: 9 * 1000 * 1000 / 8 * 0.9, uploadThroughput: 1.5 * 1000 * 1000 / 8 * 0.9, latency: 60 * 2.75},
};

// When the first text and the intro's loading frame were painted, counted
// from the document's arrival; and the bar's widths seen on the way.
async function loadingTimeline(browser, base, preset, cpuRate) {
  const {page} = await visitTransfer(browser, `${base}/index.html`, PRESETS[preset], cpuRate);
  const bars = new Set();
  let waitingSeen = null;  // by this poll, for a page that keeps no timings
  for (let i = 0; i < 600; ++i) {
    const seen = await page.evaluate(() => ({
      state: window.intro ? window.intro.state : 'no script yet', now: performance.now(),
      bar: document.querySelector('#bar > div') ? document.querySelector('#bar > div').style.width : '',
    })).catch(() => ({state: 'navigating', bar: ''}));
    if (seen.bar) bars.add(seen.bar);
    if (seen.state === 'waiting') waitingSeen = seen.now;
    if (seen.state === 'waiting' || seen.state === 'failed') break;
    await new Promise(resolve => setTimeout(resolve, 50));
  }
  // The artwork is painted while the start line waits.
  await page.waitForFunction(() => window.intro.paintMs !== undefined, {timeout: 3000, polling: 20}).catch(() => {});
  const times = await page.evaluate(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return {documentArrived: navigation.responseEnd, firstText: paint ? paint.startTime : null,
            timings: window.intro.timings, state: window.intro.state, composeMs: window.intro.composeMs,
            paintMs: window.intro.paintMs};
  });
  await page.close();
  return {...times, waitingSeen, bars: [...bars]};
}

async function testLoading(browser, base) {
  const seen = await loadingTimeline(browser, base, 'Fast 3G');
  const shownAfter = seen.firstText - seen.documentArrived;
  check('loading: on "Fast 3G" the loading state shows within 300 ms of the document',
        seen.firstText !== null && shownAfter <= 300, `${shownAfter.toFixed(0)} ms after the document`);
  const partial = seen.bars.filter(width => width !== '0%' && width !== '100%');
  check('loading: its bar moves while the parts download', partial.length >= 3 && seen.state === 'waiting',
        `bar widths seen: ${seen.bars.join(' ')}`);
}

// Every failure the page can meet, in plain words, none of the toolchain's.
const TOOLCHAIN_TEXT = /Aborted|RuntimeError|ASSERTIONS|emscripten|wasm streaming|failed to asynchronously|TypeError|undefined/i;
async function testMessages(browser, base) {
  const respond = (blocked, reply) => async page => {
    await page.setRequestInterception(true);
    page.on('request', request => request.url().split('?')[0].endsWith(blocked)
                                      ? request.respond(reply) : request.continue());
  };
  const cases = [
    {name: 'no WebAssembly', setup: page => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
     expect: /cannot run WebAssembly/},
    {name: 'no Web Audio',
     setup: page => page.evaluateOnNewDocument(() => { delete window.AudioContext; delete window.webkitAudioContext; }),
     expect: /no Web Audio/},
    {name: 'the program missing', setup: respond('intro.wasm', {status: 404, body: 'not found'}),
     expect: /\(intro\.wasm\) could not be downloaded/},
    {name: 'the script missing', setup: respond('intro.js', {status: 404, body: 'not found'}),
     expect: /\(intro\.js\) could not be downloaded/},
    {name: 'the program broken', setup: respond('intro.wasm', {status: 200, contentType: 'application/wasm', body: 'not a program'}),
     expect: /could not be loaded in this browser/},
    // One byte of the painted artwork off: the check against the native block.
    {name: 'the artwork painted wrong', setup: page => page.evaluateOnNewDocument(() => {
      let made = null;
      Object.defineProperty(window, 'createIntro', {
        configurable: true,
        set: create => { made = create; },
        get: () => made && (async settings => {
          const instance = await made(settings);
          const check = instance._webCheckArtwork;
          instance._webCheckArtwork = () => {
            instance.HEAPU8[instance._webArtworkBlock() + 1000] ^= 1;
            return check();
          };
          return instance;
        }),
      });
    }), expect: /could not paint its pictures correctly/},
    // The program out of memory: it aborts in its own allocation.
    {name: 'the program aborting', url: 'index.html?at=0',
     after: page => page.evaluate(() => setTimeout(() => {
       for (const size of [256 << 20, 16 << 20, 1 << 20]) while (Module._malloc(size) !== 0);
       Module._webComposeMusic();
     }, 0)),
     expect: /ran out of memory/},
    {name: 'a trap in the frame loop', url: 'index.html?at=0',
     after: page => page.evaluate(() => requestAnimationFrame(() => { throw new WebAssembly.RuntimeError('unreachable'); })),
     expect: /stopped because of an error/},
    {name: 'opened from disk', url: `file://${path.resolve(options.site)}/index.html`, expect: /cannot run from a file on the disk/},
    {name: 'a capture past its maximum', url: 'index.html?at=90000', expect: /\?at= needs a number of seconds from 0 to 86400/},
    // Plain decimal seconds only: no hex, exponent, sign, blank or infinity.
    ...['soon', '', '0x10', '1e1', '1e309', '-1', '+5', '%205', 'Infinity', '5s', '1.2.3'].map(value => (
      {name: `a capture at "${value}"`, url: `index.html?at=${value}`, expect: /\?at= needs a number of seconds from 0 to 86400/})),
    ...['', 'lots', '0x10', '1e309', '-1'].map(value => (
      {name: `keeping "${value}" of the sound`, url: `index.html?at=1&keep=${value}`, expect: /\?keep= needs a number of seconds/})),
  ];
  for (const test of cases) {
    const url = test.url && test.url.startsWith('file:') ? test.url : `${base}/${test.url || 'index.html'}`;
    const {page} = await openPage(browser, url, test.setup);
    if (test.after) {
      await waitForState(page, ['captured', 'failed'], 20000).catch(() => {});
      await test.after(page);
    }
    await waitForState(page, ['failed'], 10000).catch(() => {});
    const shown = await page.evaluate(() => ({text: document.getElementById('message-text').textContent,
                                              spoken: document.getElementById('state').textContent,
                                              reload: document.getElementById('reload').offsetParent !== null,
                                              pointer: getComputedStyle(document.getElementById('message')).cursor}));
    check(`message: ${test.name}`, test.expect.test(shown.text) && !TOOLCHAIN_TEXT.test(shown.text) &&
          shown.spoken === shown.text && shown.reload === /reload/i.test(shown.text) && shown.pointer !== 'none',
          JSON.stringify(shown));
    await page.close();
  }
  // Plain decimals are taken as they are; more sound than can be kept keeps the most.
  for (const [query, seconds, keptSeconds] of [['at=1.5', 1.5, 0], ['at=2&keep=999999999', 2, 60], ['at=.5&keep=1', 0.5, 0.5]]) {
    const {page} = await openPage(browser, `${base}/index.html?${query}`);
    await waitForState(page, ['captured', 'failed'], 20000);
    const got = await page.evaluate(() => ({state: window.intro.state, frame: window.intro.frame,
                                            kept: window.intro.audio().length}));
    const frames = Math.round(seconds * CAPTURE_FPS);
    const keptValues = 2 * Math.min(got.frame ? got.frame.soundFrames : 0, Math.ceil(keptSeconds) * OUTPUT_RATE);
    check(`query: ${query} shows frame ${frames} and keeps ${keptSeconds} s of sound`,
          got.state === 'captured' && got.frame.frame === frames && got.kept === keptValues,
          `${got.state}, frame ${got.frame && got.frame.frame}, ${got.kept} values kept against ${keptValues}`);
    await page.close();
  }
}

// A late capture keeps memory bounded: the sound is hashed, not kept.
async function testCaptureMemory(browser, base) {
  const {page, problems} = await openPage(browser, `${base}/index.html?at=10`);
  await waitForState(page, ['captured', 'failed']);
  const early = await page.evaluate(() => Module.HEAPU8.buffer.byteLength);
  const info = await page.evaluate(() => window.intro.captureTo(400));
  const late = await page.evaluate(() => Module.HEAPU8.buffer.byteLength);
  check('capture: to 400 s the memory stays as it was at 10 s', late === early && info.frame === 24000 &&
        problems.length === 0, `${early} bytes at 10 s, ${late} at 400 s, frame ${info.frame}`);
  await page.close();
}

async function measure(browser, base) {
  for (const [label, setup] of [['web', null], ['web without SIMD', NO_SIMD]]) {
    const {page} = await openPage(browser, `${base}/index.html?bench`, setup);
    await waitForState(page, ['measured', 'failed'], 300000);
    const figures = await page.evaluate(() => ({program: window.intro.program, ...window.intro.measured}));
    console.log(`${label}: ` + JSON.stringify(figures));
    await page.close();
  }
}

// Start-up on the presets: the first text, the intro's loading frame and the
// start line, from the document's arrival; and composing on the slowed processor.
async function measureStartUp(browser, base) {
  for (const preset of Object.keys(PRESETS)) {
    const seen = await loadingTimeline(browser, base, preset);
    const from = seen.documentArrived;
    const timings = seen.timings || {};
    const frame = timings.loadingFrame || seen.waitingSeen;
    const shown = ms => ms ? `+${(ms - from).toFixed(0)} ms` : 'never';
    console.log(`${preset}: document at ${from.toFixed(0)} ms; then first paint ${shown(seen.firstText)}, ` +
                `the intro's loading frame ${shown(frame)}, the start line ${shown(timings.startLine || seen.waitingSeen)}`);
  }
  for (const rate of [1, 4]) {
    const seen = await loadingTimeline(browser, base, 'Fast 4G', rate);
    const timings = seen.timings || {};
    const line = timings.startLine || seen.waitingSeen;
    const painted = seen.paintMs !== undefined ? `, painting the artwork ${seen.paintMs.toFixed(0)} ms after it` : '';
    console.log(`processor slowed ${rate}x on "Fast 4G": the start line +${(line - seen.documentArrived).toFixed(0)} ms` +
                (seen.composeMs !== undefined ? `, composing the music ${seen.composeMs.toFixed(0)} ms` : '') + painted);
  }
  const {page, parts} = await visitTransfer(browser, `${base}/index.html`);
  await waitForState(page, ['waiting', 'failed'], 30000);
  await page.waitForNetworkIdle({idleTime: 200, timeout: 30000});
  console.log('transfer: ' + JSON.stringify(parts));
  await page.close();
}

// A browser without WebAssembly SIMD, as the page sees one.
const NO_SIMD = page => page.evaluateOnNewDocument(() => {
  WebAssembly.validate = () => false;
});

// The portable program: picked where SIMD is missing, and to the bit the
// same as introcapture and as the program built with SIMD.
async function testPortable(browser, base) {
  const {page} = await openPage(browser, `${base}/index.html?at=0`, NO_SIMD);
  await waitForState(page, ['captured', 'failed']);
  const picked = await page.evaluate(() => window.intro.program);
  const plain = await openPage(browser, `${base}/index.html?at=0`);
  await waitForState(plain.page, ['captured', 'failed']);
  const usual = await plain.page.evaluate(() => window.intro.program);
  check('portable: a browser without SIMD runs intro-portable, one with SIMD intro',
        picked === 'intro-portable' && usual === 'intro', `${picked}, ${usual}`);
  await page.close();
  await plain.page.close();
  await testCapture(browser, base, NO_SIMD, 'portable capture');
}

// The tests, each with the browsers it runs in; --only NAME,... runs some.
const TESTS = [
  {name: 'capture', run: async (browser, base, state) => { state.native = await testCapture(browser, base); },
   browsers: ['chromium', 'firefox']},
  {name: 'portable', run: testPortable, browsers: ['chromium']},
  {name: 'capture-memory', run: testCaptureMemory, browsers: ['chromium']},
  {name: 'download', run: testDownload, browsers: ['chromium']},
  {name: 'loading', run: testLoading, browsers: ['chromium']},
  {name: 'live', run: (browser, base, state) => testLive(browser, base, state.native), browsers: ['chromium']},
  {name: 'live-start', run: (browser, base, state) => testLiveStart(browser, base, state.native),
   browsers: ['firefox']},
  {name: 'silent', run: testSilentSound, browsers: ['chromium', 'firefox']},
  {name: 'phone', run: testPhone, browsers: ['chromium']},
  {name: 'rotation', run: testRotation, browsers: ['firefox']},
  {name: 'messages', run: testMessages, browsers: ['chromium', 'firefox']},
  {name: 'missing', run: testMissingParts, browsers: ['chromium', 'firefox']},
  {name: 'spoken', run: testSpoken, browsers: ['chromium', 'firefox']},
  {name: 'sharing', run: testSharing, browsers: ['chromium']},
];

// Headless Firefox plays through the system's sound server, where headless
// Chromium has a sound device of its own: a private PulseAudio with a null
// sink, gone with the test.
async function startSoundServer() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-pulse-'));
  for (const folder of ['run', 'home']) fs.mkdirSync(path.join(work, folder), {mode: 0o700});
  const socket = path.join(work, 'native');
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--realtime=no',
                                     '--high-priority=no', '--disable-shm=yes', '--use-pid-file=no',
                                     '-L', 'module-null-sink sink_name=web rate=44100 format=s16le channels=2',
                                     '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
                      {env: {...process.env, XDG_RUNTIME_DIR: path.join(work, 'run'), HOME: path.join(work, 'home')},
                       stdio: 'ignore'});
  const stop = () => {
    child.kill('SIGKILL');
    fs.rmSync(work, {recursive: true, force: true});
  };
  for (let i = 0; i < 100 && !fs.existsSync(socket) && child.exitCode === null; ++i) {
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  if (!fs.existsSync(socket)) {
    stop();
    throw new Error('the private sound server did not start');
  }
  return {address: `unix:${socket}`, stop};
}

async function launch(name, soundServer) {
  if (name === 'firefox') {
    // Sound may start without a gesture, as Chromium's tests let it.
    return puppeteer.launch({browser: 'firefox', executablePath: options.firefox, headless: true,
                             protocolTimeout: 600000, extraPrefsFirefox: {'media.autoplay.default': 0},
                             env: {...process.env, PULSE_SERVER: soundServer.address}});
  }
  return puppeteer.launch({executablePath: options.chromium, headless: true, args: ['--no-sandbox'],
                           protocolTimeout: 600000});
}

async function runTests(base) {
  const only = options.only ? options.only.split(',') : null;
  const state = {};
  for (const name of options.browsers.split(',')) {
    browserName = name;
    const soundServer = name === 'firefox' ? await startSoundServer() : null;
    const browser = await launch(name, soundServer);
    try {
      for (const test of TESTS) {
        if (!test.browsers.includes(name) || (only && !only.includes(test.name))) continue;
        if (test.name.startsWith('live') && !state.native) state.native = nativeCapture(1200, 180);
        await test.run(browser, base, state);
      }
    } catch (error) {
      check('the browser run', false, error.stack);
    } finally {
      await browser.close();
      if (soundServer) soundServer.stop();
    }
  }
  browserName = 'chromium';
  console.log(`${passed} passed, ${failed} failed`);
}

const server = await serve(options.site);
const base = `http://127.0.0.1:${server.address().port}`;
try {
  if (options.bench || options.measure) {
    const browser = await launch('chromium');
    try {
      await (options.bench ? measure(browser, base) : measureStartUp(browser, base));
    } finally {
      await browser.close();
    }
  } else {
    await runTests(base);
  }
} catch (error) {
  check('the browser run', false, error.stack);
} finally {
  server.close();
}
process.exit(failed === 0 ? 0 : 1);
