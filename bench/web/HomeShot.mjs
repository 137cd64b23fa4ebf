// Figures for the web client, beside the native game in the same sitting:
//
//   node bench/web/HomeShot.mjs NATIVE-ZINDLE WEB-FOLDER [ROUNDS]
//
// 1. The home shot at 1280 x 720: the native window on llvmpipe under Xvfb
//    (--uncapped: no vsync, no frame limit, each frame waits for the GPU)
//    against headless chromium on SwiftShader with its frame-rate limit off;
//    frames per second from each one's --stats lines, medians of the rounds.
// 2. The first load from a local server to the first drawn frame, and the
//    bytes sent (gzipped where the browser asks, as it always does).
//
// ZINDLE_BROWSER_TOOLS names puppeteer-core's folder, as for the browser suite.

import { spawn } from 'node:child_process';
import path from 'node:path';
import { Game, LaunchBrowser, ServePage } from '../../tests/web/Browser.mjs';

const [native, web, roundsText] = process.argv.slice(2);
if (!native || !web) {
  console.error('usage: node HomeShot.mjs NATIVE-ZINDLE WEB-FOLDER [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText || 3);
const Seconds = 12; // of stats lines per run; the first two are dropped as warm-up

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};
const fpsOf = (line) => Number((/^stats: ([\d.]+) fps/.exec(line) || [])[1]);

// Collects `count` stats lines from a child's output.
function StatsFrom(stream, count) {
  return new Promise((resolve) => {
    const fps = [];
    let rest = '';
    stream.on('data', (chunk) => {
      rest += chunk;
      const lines = rest.split('\n');
      rest = lines.pop();
      for (const line of lines) if (line.startsWith('stats: ')) fps.push(fpsOf(line));
      if (fps.length >= count) resolve(fps);
    });
  });
}

async function StartXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x720x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(':' + String(d).trim())));
  return { xvfb, display };
}

async function NativeRun(display) {
  const game = spawn(native, ['--home-view', '--stats', '--uncapped'], {
    env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  game.stdout.setEncoding('utf8');
  try {
    return (await StatsFrom(game.stdout, Seconds)).slice(2);
  } finally {
    game.kill('SIGKILL');
  }
}

async function BrowserRun(server) {
  const browser = await LaunchBrowser({ extra: ['--disable-frame-rate-limit', '--disable-gpu-vsync'] });
  try {
    const game = await Game.Open(browser, server, {
      viewport: { width: 1280, height: 720, deviceScaleFactor: 1 }, query: 'home-view&stats',
    });
    const deadline = Date.now() + 120000;
    while (game.lines.filter((l) => l.startsWith('stats: ')).length < Seconds && Date.now() < deadline)
      await new Promise((resolve) => setTimeout(resolve, 100));
    return game.lines.filter((l) => l.startsWith('stats: ')).map(fpsOf).slice(2);
  } finally {
    await browser.close();
  }
}

async function LoadRun(server) {
  const browser = await LaunchBrowser();
  try {
    server.sent.clear();
    const started = Date.now();
    const game = await Game.Open(browser, server, { query: 'trace' });
    const up = await game.WaitForLine(/^zindle: window up /, 120);
    if (!up) throw new Error('the page never drew its first frame\n' + game.Said());
    return { seconds: (Date.now() - started) / 1000, sent: new Map(server.sent) };
  } finally {
    await browser.close();
  }
}

const server = await ServePage(web);
const { xvfb, display } = await StartXvfb();
try {
  const nativeFps = [], browserFps = [], loads = [];
  for (let round = 0; round < rounds; ++round) {
    nativeFps.push(median(await NativeRun(display)));
    browserFps.push(median(await BrowserRun(server)));
    loads.push(await LoadRun(server));
    console.log(`round ${round + 1}: native ${nativeFps.at(-1).toFixed(1)} fps, browser ${browserFps.at(-1).toFixed(1)} fps, ` +
      `first frame after ${loads.at(-1).seconds.toFixed(2)} s`);
  }
  const n = median(nativeFps), b = median(browserFps);
  console.log(`home shot 1280x720: native (llvmpipe) ${n.toFixed(1)} fps = ${(1000 / n).toFixed(2)} ms a frame; ` +
    `browser (SwiftShader) ${b.toFixed(1)} fps = ${(1000 / b).toFixed(2)} ms; ratio ${(n / b).toFixed(2)}`);
  console.log(`first load to the first drawn frame: median ${median(loads.map((l) => l.seconds)).toFixed(2)} s`);
  const sent = loads.at(-1).sent;
  let total = 0, code = 0;
  for (const [file, bytes] of [...sent].sort()) {
    const raw = server.files.get(file).body.length;
    console.log(`  ${file.padEnd(12)} ${(bytes / 1e6).toFixed(2)} MB sent (${(raw / 1e6).toFixed(2)} MB unpacked)`);
    total += bytes;
    if (/\.(js|wasm)$/.test(file)) code += bytes;
  }
  console.log(`  in all ${(total / 1e6).toFixed(2)} MB, the code ${(code / 1e6).toFixed(2)} MB`);
} finally {
  xvfb.kill('SIGKILL');
  await server.close();
}
