// The web edition in headless Chromium: capture-mode parity with the native
// introcapture, a short live run through the click, the Esc key and a page
// close, and the page's messages when the browser lacks what the intro needs.
// With --bench it instead prints the measuring page's figures.
//
//   node web_test.mjs --site build/web --introcapture PATH --golden intro.golden
//                     [--modules DIR] [--chromium /usr/bin/chromium] [--bench]
//
// Serves the site itself on a free local port, as any static host would.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const options = parseArguments(process.argv.slice(2));
const puppeteer = createRequire(path.resolve(options.modules, 'node_modules', 'x.js'))('puppeteer-core');

const SCREEN_WIDTH = 512, SCREEN_HEIGHT = 384;
const CAPTURE_FPS = 60, OUTPUT_RATE = 44100, BYTES_PER_SECOND = OUTPUT_RATE * 4;
const BLOCK_FRAMES = 884;  // the audio output's block at 44100 Hz

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed++; else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  return ok;
}

function parseArguments(args) {
  const result = {modules: 'build/web-test', chromium: '/usr/bin/chromium', bench: false};
  for (let i = 0; i < args.length; ++i) {
    const name = args[i].replace(/^--/, '');
    if (name === 'bench') result.bench = true;
    else result[name] = args[++i];
  }
  return result;
}

// --- a static server: plain files, no special headers -----------------------
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(path.resolve(root), name || 'index.html');
    if (!file.startsWith(path.resolve(root)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- the native reference ---------------------------------------------------------
// introcapture's hash log for frames 0..lastFrame, and its sound for 0..soundFrame.
function nativeCapture(lastFrame, soundFrame) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
  const log = path.join(work, 'hashes.txt'), wav = path.join(work, 'sound.wav');
  const module = path.join(options.site, 'floop.xm');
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
async function openPage(browser, url, setup) {
  const page = await browser.newPage();
  const problems = [], logs = [];
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
    else logs.push(message.text());
  });
  page.on('pageerror', error => problems.push(error.message));
  if (setup) await setup(page);
  await page.setViewport({width: 1024, height: 768});
  await page.goto(url);
  return {page, problems, logs};
}

function waitForState(page, states, timeout = 60000) {
  return page.waitForFunction(wanted => window.intro && wanted.includes(window.intro.state),
                              {timeout, polling: 50}, states);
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

async function testCapture(browser, base) {
  const table = fs.readFileSync(options.golden, 'utf8').split('\n')
                    .filter(line => line && !line.startsWith('#'))
                    .map(line => ({frame: Number(line.split(' ')[0]), what: line.split(' | ')[1] || ''}));
  const SOUND_CHECK_FRAME = 180;  // three seconds of sound compared sample by sample
  const lastFrame = Math.max(...table.map(entry => entry.frame));
  const native = nativeCapture(lastFrame, SOUND_CHECK_FRAME);

  const {page, problems} = await openPage(browser, `${base}/index.html?at=0`);
  await waitForState(page, ['captured', 'failed']);
  let matching = 0;
  const frames = [...new Set([...table.map(entry => entry.frame), SOUND_CHECK_FRAME])].sort((a, b) => a - b);
  for (const frame of frames) {
    const info = await page.evaluate(seconds => window.intro.captureTo(seconds), frame / CAPTURE_FPS);
    const expected = native.lines.get(frame);
    const entry = table.find(entry => entry.frame === frame);
    if (sameLine(info, expected) && info.frame === frame) matching++;
    else check(`capture frame ${frame} (${entry ? entry.what : 'sound check'})`, false, describe(info, expected));
    if (frame !== SOUND_CHECK_FRAME) continue;
    const sound = Buffer.from(await base64Of(page, 'audio'), 'base64');
    check('capture: the sound of the first 3 s equals introcapture\'s WAV sample for sample',
          sound.length === native.sound.length && sound.equals(native.sound),
          `${sound.length} bytes against ${native.sound.length}`);
    const pixels = Buffer.from(await base64Of(page, 'pixels'), 'base64');
    check('capture: the returned pixels are the frame that was hashed', hashPixels(pixels) === expected.pixels);
    const canvas = await readCanvasAndFrame(page);
    check('capture: the canvas shows that frame, opaque, at 512 x 384',
          canvas.differing === 0 && canvas.width === SCREEN_WIDTH && canvas.height === SCREEN_HEIGHT,
          `${canvas.differing} differing channel values`);
    const viewDiffering = await viewDoublesScreen(page);
    check('capture: the window shows it at twice its size, every pixel an even 2 x 2 block',
          viewDiffering === 0, `${viewDiffering} view pixels differ (-1: the view is not 1024 x 768)`);
  }
  check(`capture: ${frames.length} frames (title, invitation, closing, fades, the wrap) equal introcapture's`,
        matching === frames.length, `${matching} of ${frames.length}`);
  check('capture: no error on the console', problems.length === 0, problems.join(' | '));
  await page.close();

  // A fresh page straight at a later time.
  const direct = await openPage(browser, `${base}/index.html?at=60`);
  await waitForState(direct.page, ['captured', 'failed']);
  const info = await direct.page.evaluate(() => window.intro.frame);
  const expected = native.lines.get(3600);
  check('capture: index.html?at=60 shows frame 3600 as introcapture renders it',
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

async function testLive(browser, base, native) {
  const {page, problems, logs} = await openPage(browser, `${base}/index.html`);
  await waitForState(page, ['waiting', 'failed'], 20000);
  const loading = await page.evaluate(() => {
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
  const lineWidth = loading.line.right - loading.line.left + 1;
  check('live: the loading frame shows "loading." and the start line below it, centred',
        loading.word.right > loading.word.left && lineWidth > 150 && lineWidth < 180 &&
        Math.abs((loading.line.left + loading.line.right) / 2 - 256) < 4,
        `start line columns ${loading.line.left}..${loading.line.right}`);
  const waited = await page.evaluate(() => window.intro.status());
  await new Promise(resolve => setTimeout(resolve, 500));
  check('live: nothing starts before the click', (await page.evaluate(() => window.intro.state)) === 'waiting' &&
        waited.consumedBytes === 0);

  await page.mouse.click(512, 384);
  await waitForState(page, ['playing', 'failed'], 20000);
  const first = await page.evaluate(() => ({status: window.intro.status(), now: performance.now()}));
  await new Promise(resolve => setTimeout(resolve, 3000));
  const second = await page.evaluate(() => ({status: window.intro.status(), now: performance.now()}));
  const wallSeconds = (second.now - first.now) / 1000;
  const audioSeconds = second.status.audioTime - first.status.audioTime;
  const consumedSeconds = (second.status.consumedBytes - first.status.consumedBytes) / BYTES_PER_SECOND;
  const clockSeconds = (second.status.clock - first.status.clock) / 0.0006 / 1000;
  check('live: the sound device consumes in step with the audio clock and the wall clock',
        second.status.audioState === 'running' && Math.abs(consumedSeconds - audioSeconds) < 0.1 &&
        Math.abs(consumedSeconds - wallSeconds) < 0.25,
        `consumed ${consumedSeconds.toFixed(3)} s, audio clock ${audioSeconds.toFixed(3)} s, wall ${wallSeconds.toFixed(3)} s`);
  check('live: the timeline follows the wall clock', Math.abs(clockSeconds - wallSeconds) < 0.25,
        `timeline ${clockSeconds.toFixed(3)} s, wall ${wallSeconds.toFixed(3)} s`);
  const rows = [first, second].map(s => [s.status.row, nativeRowAt(native, s.status.consumedBytes / 4)]);
  check('live: the row is the one introcapture hears at the same sound position',
        rows.every(([live, expected]) => live === expected), rows.map(([l, e]) => `${l} vs ${e}`).join(', '));
  const canvas = await readCanvasAndFrame(page);
  check('live: the canvas shows the intro\'s frame of the title phase',
        canvas.differing === 0 && canvas.status.clock < 20 && canvas.lit > 0.5 * SCREEN_WIDTH * SCREEN_HEIGHT,
        `clock ${canvas.status.clock.toFixed(2)}, ${canvas.differing} differing values, ${canvas.lit} lit pixels`);
  await page.keyboard.press('Escape');
  await waitForState(page, ['ended', 'failed'], 5000).catch(() => {});
  const ended = await page.evaluate(() => window.intro.status());
  check('live: Esc ends the intro: exit line written, sound closed', ended.stage === 'ended' &&
        ended.audioState === 'none' && logs.some(line => line.includes('saatanan ikkuna')),
        JSON.stringify(ended));
  check('live: no error on the console', problems.length === 0, problems.join(' | '));
  await page.close();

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
}

async function testMessages(browser, base) {
  const cases = [
    {name: 'no WebAssembly', url: 'index.html', setup: page => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
     expect: /cannot run WebAssembly/},
    {name: 'no Web Audio', url: 'index.html',
     setup: page => page.evaluateOnNewDocument(() => { delete window.AudioContext; delete window.webkitAudioContext; }),
     expect: /no Web Audio/},
    {name: 'music missing', url: 'index.html?at=1', blocked: 'floop.xm', expect: /floop\.xm\) could not be fetched: HTTP 404/},
    {name: 'module missing', url: 'index.html', blocked: 'intro.wasm', expect: /intro\.wasm\) could not be loaded/},
  ];
  for (const test of cases) {
    const setup = async page => {
      if (test.setup) await test.setup(page);
      if (!test.blocked) return;
      await page.setRequestInterception(true);
      page.on('request', request => request.url().endsWith(test.blocked)
                                        ? request.respond({status: 404, body: 'not found'})
                                        : request.continue());
    };
    const {page} = await openPage(browser, `${base}/${test.url}`, setup);
    await waitForState(page, ['failed'], 10000).catch(() => {});
    const message = await page.evaluate(() => document.getElementById('message').textContent);
    check(`message: ${test.name}`, test.expect.test(message), JSON.stringify(message));
    await page.close();
  }
}

async function measure(browser, base) {
  const {page} = await openPage(browser, `${base}/index.html?bench`);
  await waitForState(page, ['measured', 'failed'], 300000);
  const figures = await page.evaluate(() => window.intro.measured);
  console.log('web: ' + JSON.stringify(figures));
  await page.close();
}

const server = await serve(options.site);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({executablePath: options.chromium, headless: true,
                                        args: ['--no-sandbox'], protocolTimeout: 600000});
try {
  if (options.bench) {
    await measure(browser, base);
  } else {
    const native = await testCapture(browser, base);
    await testLive(browser, base, native);
    await testMessages(browser, base);
    console.log(`${passed} passed, ${failed} failed`);
  }
} catch (error) {
  check('the browser run', false, error.stack);
} finally {
  await browser.close();
  server.close();
}
process.exit(failed === 0 ? 0 : 1);
