// The browser suite's support: the web client served from loopback, Debian's
// chromium driven by puppeteer-core, the game's console lines, touches and
// keys, and pictures. Every wait is for something the game says or shows.

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import zlib from 'node:zlib';

const tools = process.env.ZINDLE_BROWSER_TOOLS;
if (!tools) throw new Error('ZINDLE_BROWSER_TOOLS must name the folder puppeteer-core is installed in');
const require = createRequire(path.join(tools, 'package.json'));
const puppeteer = require('puppeteer-core');
export const { PNG } = require('pngjs');

// ---- The page's files, served as a phone would fetch them ----

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves the web client's files (a list made here, once) on loopback, gzipped
// where the browser asks, and counts what went over the wire.
export async function ServePage(folder) {
  const files = new Map();
  for (const name of fs.readdirSync(folder)) {
    const type = Types[path.extname(name)];
    if (!type) continue;
    const body = fs.readFileSync(path.join(folder, name));
    files.set('/' + name, { type, body, gzipped: zlib.gzipSync(body, { level: 6 }) });
  }
  files.set('/', files.get('/index.html'));
  const sent = new Map(); // path -> bytes on the wire
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://page');
    const file = request.method === 'GET' ? files.get(url.pathname) : undefined;
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not here');
      return;
    }
    const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
    const body = gzip ? file.gzipped : file.body;
    const headers = { 'Content-Type': file.type, 'Content-Length': body.length, 'Cache-Control': 'no-store' };
    if (gzip) headers['Content-Encoding'] = 'gzip';
    response.writeHead(200, headers);
    response.end(body);
    sent.set(url.pathname, (sent.get(url.pathname) || 0) + body.length);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    sent,
    files,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// ---- Chromium ----

function Chromium() {
  if (process.env.ZINDLE_CHROMIUM) return process.env.ZINDLE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, 'chromium');
    if (dir && fs.existsSync(file)) return file;
  }
  throw new Error('chromium is not on PATH (scripts/test installs Debian\'s chromium)');
}

// A headless chromium that reaches nothing but loopback. `webgl` false starts
// it without WebGL, as an old or locked-down browser would be.
// `executable` starts another chromium (a wrapper that runs it in a network
// namespace); puppeteer then speaks to it over a pipe, which crosses namespaces.
export async function LaunchBrowser({ webgl = true, autoplay = true, extra = [], executable } = {}) {
  const args = [
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-default-apps', '--disable-extensions', '--disable-quic', '--mute-audio',
    // Frames keep coming in a page the headless browser does not show.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows',
  ];
  if (webgl) args.push('--use-angle=swiftshader', '--enable-unsafe-swiftshader');
  else args.push('--disable-3d-apis');
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  // Chromium refuses to start as root with its sandbox; users never run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push(...extra);
  return puppeteer.launch({
    executablePath: executable || Chromium(), headless: true, args, protocolTimeout: 600000, pipe: !!executable,
  });
}

// ---- Waiting for what the game says ----

// Waits until one of `lines` from `from` on matches (a pattern, or a test of
// the line), reading each line once however long the wait: the line, or null
// after `seconds` or once `ended()` says no more will come.
async function WaitInLines(lines, pattern, seconds = 60, from = 0, ended = () => false) {
  const matches = typeof pattern === 'function' ? pattern : (line) => pattern.test(line);
  const deadline = Date.now() + seconds * 1000;
  for (let i = from; ; ) {
    for (; i < lines.length; ++i) if (matches(lines[i])) return lines[i];
    if (Date.now() > deadline || ended()) return null;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// ---- Processes of the game beside the browser ----

// Every process a test starts, so that each ends however the suite ends.
const children = new Set();
const EndAll = () => { for (const child of children) child.kill('SIGKILL'); };
process.on('exit', EndAll);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => { EndAll(); process.exit(1); });

// A port for a process of the game: below the kernel's range for outgoing
// connections (where no connect() lands) and free when asked; the suite
// hands each out once.
const handedOut = new Set();
export async function FreePort() {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (handedOut.has(port)) continue;
    const free = await new Promise((resolve) => {
      const probe = net.createServer();
      probe.once('error', () => resolve(false));
      probe.listen(port, '0.0.0.0', () => probe.close(() => resolve(true)));
    });
    if (free) {
      handedOut.add(port);
      return port;
    }
  }
}

// A process of the game with its output as lines, its input as commands.
export class Zindle {
  // `network`, given, runs the game inside that HomeNetwork; `cwd` is where its screenshots go.
  constructor(args, env = {}, { network, cwd } = {}) {
    const binary = process.env.ZINDLE_BINARY;
    if (!binary) throw new Error('ZINDLE_BINARY must name the native zindle');
    const [command, words] = network ? ['ip', network.Args([binary, ...args])] : [binary, args];
    this.child = spawn(command, words, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'], cwd });
    children.add(this.child);
    this.lines = [];
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => {
      children.delete(this.child);
      resolve({ code, signal });
    }));
    for (const stream of [this.child.stdout, this.child.stderr])
      readline.createInterface({ input: stream }).on('line', (line) => this.lines.push(line));
    this.child.stdin.on('error', () => {});
  }

  Command(line) {
    this.child.stdin.write(line + '\n');
  }
  Said(last = 12) {
    return this.lines.filter((l) => !/^trace /.test(l)).slice(-last).join('\n');
  }
  // Waits until a line matches (a pattern, or a test of the line); the
  // line, or null after `seconds` or once the process has ended.
  async WaitForLine(pattern, seconds = 60, from = 0) {
    return WaitInLines(this.lines, pattern, seconds, from,
      () => this.child.exitCode !== null || this.child.signalCode !== null);
  }
  // A command, then the first line after it that matches.
  async Ask(command, pattern, seconds = 60) {
    const from = this.lines.length;
    this.Command(command);
    return this.WaitForLine(pattern, seconds, from);
  }
  async Kill() {
    this.child.kill('SIGKILL');
    await this.exited;
  }
}

// A network namespace of the suite's own in which a device has a private
// address (10.214.0.2 on a link of its own), as a family PC on a home Wi-Fi has:
// there a host shows the phones' address and QR code. `Run(args)` runs a
// command inside it; `Chromium()` is a wrapper that starts chromium there.
// Null, with `why`, where no namespace can be made (not root, no `ip netns`).
export async function HomeNetwork() {
  const name = `zphone-${process.pid}`;
  const ip = (args) => new Promise((resolve) => {
    const child = spawn('ip', args, { stdio: 'ignore' });
    child.on('exit', (code) => resolve(code === 0));
    child.on('error', () => resolve(false));
  });
  const steps = [
    ['netns', 'add', name], ['-n', name, 'link', 'set', 'lo', 'up'],
    // A veth pair with both ends in there: up as soon as both are.
    ['-n', name, 'link', 'add', 'wifi0', 'type', 'veth', 'peer', 'name', 'wifi1'],
    ['-n', name, 'addr', 'add', '10.214.0.2/24', 'dev', 'wifi0'], ['-n', name, 'link', 'set', 'wifi0', 'up'],
    ['-n', name, 'link', 'set', 'wifi1', 'up'],
  ];
  const close = async () => {
    await ip(['netns', 'delete', name]);
  };
  // What an earlier run that was killed left behind.
  for (const entry of fs.existsSync('/run/netns') ? fs.readdirSync('/run/netns') : []) {
    const owner = /^zphone-(\d+)$/.exec(entry);
    if (owner && !fs.existsSync(`/proc/${owner[1]}`)) await ip(['netns', 'delete', entry]);
  }
  process.on('exit', () => spawn('ip', ['netns', 'delete', name], { stdio: 'ignore', detached: true }));
  for (const step of steps) {
    if (!(await ip(step))) {
      await close();
      return { why: `"ip ${step.join(' ')}" failed: a network of the suite's own needs root and ip netns` };
    }
  }
  const wrapper = path.join(fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'zindle-phone-')), 'chromium');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec ip netns exec ${name} ${Chromium()} "$@"\n`, { mode: 0o755 });
  return {
    name, address: '10.214.0.2', close, Chromium: () => wrapper,
    Args: (args) => ['netns', 'exec', name, ...args],
  };
}

// Runs a command to its end: its exit code and its standard output.
export function RunToEnd(command, args, env = {}) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] });
    children.add(child);
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      children.delete(child);
      resolve({ code, out });
    });
    child.on('error', () => resolve({ code: -1, out }));
  });
}

// A private X display for a window of the game, on a display Xvfb picks itself.
export async function VirtualDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x720x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  children.add(child);
  child.on('exit', () => children.delete(child));
  const display = await new Promise((resolve) => {
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    child.on('exit', () => resolve(null));
  });
  if (!display) throw new Error('Xvfb did not start');
  return { display, close: () => child.kill('SIGKILL') };
}

// A headless host serving the web client on loopback: its room's code and
// the page address a phone would open, on 127.0.0.1.
export async function HeadlessHost(webFolder) {
  const port = await FreePort();
  const webPort = await FreePort();
  const host = new Zindle(['--headless', '--host', '--trace', '--port', String(port), '--web-port', String(webPort),
    '--web-client', webFolder]);
  const said = await host.WaitForLine(/^Kamercode: \d{6}$/, 120);
  if (!said) {
    await host.Kill();
    throw new Error('the headless host did not open its room:\n' + host.Said());
  }
  host.code = said.slice('Kamercode: '.length);
  host.port = port;
  host.webPort = webPort;
  host.url = `http://127.0.0.1:${webPort}/`;
  return host;
}

// The seats as a headless --trace line gives them: [[x, y, z], ...].
export function Seats(line) {
  const m = /^trace .* seats=(.*)$/.exec(line);
  return m ? m[1].split(' ').map((seat) => seat.split(',').map(Number)) : null;
}

// ---- The game in a page ----

export const Phone = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
export const Upright = { ...Phone, width: 390, height: 844, isLandscape: false };

// One "zindle: trace ..." line as numbers and words.
export function ParseTrace(line) {
  const m = /zindle: trace (.*?) status=(.*)$/.exec(line);
  if (!m) return null;
  const t = { status: m[2] };
  const re = /(\w+)=(\S+(?: -?[\d.]+)*)/g;
  let f;
  while ((f = re.exec(m[1]))) t[f[1]] = f[2];
  const num = (k) => Number(t[k]);
  const vec = (k) => (t[k] || '').split(' ').map(Number);
  const [px, py, pz] = vec('player');
  return {
    game: num('game'), round: num('round'), phaseTime: num('phaseTime'), localId: num('localId'),
    px, py, pz, home: num('home'), calm: num('calm'), results: num('results'), humans: num('humans'),
    heights: (t.heights || '').split(',').map(Number), sound: num('sound'), dialog: t.dialog,
    presses: num('presses'), releases: num('releases'), typed: num('typed'), status: t.status,
  };
}

export class Game {
  constructor(page, lines) {
    this.page = page;
    this.lines = lines;
  }

  // Opens the page at `query` (without the "?") and `fragment` (without the
  // "#") in a new tab of `browser`. `setup`, given, prepares the new tab
  // before the page loads.
  static async Open(browser, server, { viewport = Phone, query = 'trace', fragment = '', setup } = {}) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    if (setup) await setup(page);
    const lines = [];
    page.on('console', (message) => lines.push(message.text()));
    page.on('pageerror', (error) => lines.push('pageerror: ' + error.message));
    const game = new Game(page, lines);
    game.openedAt = Date.now();
    await page.goto(server.url + (query ? '?' + query : '') + (fragment ? '#' + fragment : ''));
    return game;
  }

  Said(last = 12) {
    return this.lines.slice(-last).join('\n');
  }

  // Waits until a line matches; the line, or null after `seconds`.
  async WaitForLine(pattern, seconds = 60, from = 0) {
    return WaitInLines(this.lines, pattern, seconds, from);
  }

  Traces(from = 0) {
    return this.lines.slice(from).map(ParseTrace).filter(Boolean);
  }
  Last() {
    for (let i = this.lines.length - 1; i >= 0; --i) {
      const t = ParseTrace(this.lines[i]);
      if (t) return t;
    }
    return null;
  }

  // Waits for a trace line, written after this call, that satisfies `test`.
  async WaitFor(test, seconds = 60) {
    let found = null;
    await WaitInLines(this.lines, (line) => {
      const t = ParseTrace(line);
      if (t && test(t)) found = t;
      return found !== null;
    }, seconds, this.lines.length);
    return found;
  }

  async Up() {
    return (await this.WaitForLine(/^zindle: window up /, 120)) !== null &&
      (await this.WaitFor(() => true, 60)) !== null;
  }

  // The canvas's drawing size and where its pixels sit on the page: the
  // interface's units follow from it as they do in the game.
  async Geometry() {
    return this.page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height };
    });
  }

  // Page coordinates of a point in canvas units (y up), as a finger would touch it.
  async At(x, y) {
    const g = await this.Geometry();
    const scale = Math.sqrt((g.width / 1280) * (g.height / 720));
    const perPixel = g.cssWidth / g.width;
    return { x: x * scale * perPixel, y: g.cssHeight - y * scale * perPixel };
  }
  async Middle(box) {
    return this.At(box.x + box.w / 2, box.y + box.h / 2);
  }

  // A finger put down at a page point: move it with .move(x, y), lift it with
  // .end(); other fingers stay where they are.
  async Finger(at) {
    return this.page.touchscreen.touchStart(at.x, at.y);
  }

  // A tap on the box's middle, waited for until the game has seen it lifted.
  async Tap(box) {
    const at = await this.Middle(box);
    const before = this.Last();
    const finger = await this.Finger(at);
    await finger.end();
    return (await this.WaitFor((t) => t.releases > (before ? before.releases : 0), 60)) !== null;
  }

  async Key(key) {
    await this.page.keyboard.press(key);
  }

  // The page as the player sees it, kept under `folder`.
  async Shot(folder, name) {
    fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, name + '.png');
    await this.page.screenshot({ path: file });
    return Picture.Read(file);
  }

  async Close() {
    await this.page.close().catch(() => {});
  }
}

// ---- Pictures ----

export class Picture {
  static Read(file) {
    const png = PNG.sync.read(fs.readFileSync(file));
    const p = new Picture();
    Object.assign(p, { width: png.width, height: png.height, data: png.data, file });
    return p;
  }
  At(x, y) {
    const i = (y * this.width + x) * 4;
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }
  // Share of a page rectangle's pixels (CSS pixels, y down) near a colour.
  ShareNear(rect, colour, scale, distance = 16) {
    const x0 = Math.round(rect.x * scale), y0 = Math.round(rect.y * scale);
    const x1 = Math.round((rect.x + rect.w) * scale), y1 = Math.round((rect.y + rect.h) * scale);
    let near = 0, all = 0;
    for (let y = Math.max(0, y0); y < Math.min(this.height, y1); ++y)
      for (let x = Math.max(0, x0); x < Math.min(this.width, x1); ++x) {
        const c = this.At(x, y);
        const d = Math.hypot(c[0] - colour[0], c[1] - colour[1], c[2] - colour[2]);
        near += d < distance;
        ++all;
      }
    return all ? near / all : 0;
  }
  // How many different colours a rectangle holds, coarsely: a blank canvas has one.
  Colours(rect, scale) {
    const seen = new Set();
    for (let y = Math.round(rect.y * scale); y < Math.min(this.height, (rect.y + rect.h) * scale); y += 3)
      for (let x = Math.round(rect.x * scale); x < Math.min(this.width, (rect.x + rect.w) * scale); x += 3) {
        const c = this.At(x, y);
        seen.add((c[0] >> 4) * 256 + (c[1] >> 4) * 16 + (c[2] >> 4));
      }
    return seen.size;
  }
}

// ---- Where the interface puts things (canvas units, y up), as the game lays it out ----

export function Place(parent, anchor, pos, size) {
  return {
    x: parent.x + anchor[0] * parent.w + pos[0] - anchor[0] * size[0],
    y: parent.y + anchor[1] * parent.h + pos[1] - anchor[1] * size[1],
    w: size[0], h: size[1],
  };
}
export const On = (card, pos, size) => Place(card, [0, 1], pos, size);
export const MenuHeight = 530, GamesHeight = 560, RoomHeight = 570, ResultsHeight = 530;

export class Layout {
  constructor(g) {
    const scale = Math.sqrt((g.width / 1280) * (g.height / 720));
    this.canvas = { x: 0, y: 0, w: g.width / scale, h: g.height / scale };
    this.unitsToCss = (scale * g.cssWidth) / g.width;
    this.cssHeight = g.cssHeight;
  }
  HomeCard() { return Place(this.canvas, [0, 0.5], [36, 0], [408, 610]); }
  Ontdek() { return On(this.HomeCard(), [28, -364], [352, 68]); }
  HomeMinigames() { return On(this.HomeCard(), [28, -452], [169, 60]); }
  Dialog(height) { return Place(this.canvas, [0.5, 0.5], [0, 0], [860, height]); }
  MenuButton() { return Place(this.canvas, [1, 1], [-18, -18], [124, 58]); }
  Spring() { return Place(this.canvas, [1, 0], [-34, 42], [162, 102]); }
  StickPad() { return { x: 112 - 75, y: 108 - 75, w: 150, h: 150 }; }
  GameCard(game) { return On(this.Dialog(GamesHeight), [30 + 270 * (game - 1), -154], [260, 365]); }
  Speel(game) { return On(this.GameCard(game), [14, -308], [232, 45]); }
  MenuButtonAt(pos, size) { return On(this.Dialog(MenuHeight), pos, size); }
  // A box in canvas units as a page rectangle (CSS pixels, y down).
  Css(box) {
    const k = this.unitsToCss;
    return { x: box.x * k, y: this.cssHeight - (box.y + box.h) * k, w: box.w * k, h: box.h * k };
  }
}

export const Colours = {
  Yellow: [0xff, 0xd0, 0x5d], Lilac: [0xa8, 0x94, 0xdd], Pale: [0xff, 0xf8, 0xeb], Coral: [0xf7, 0x81, 0x76],
  Turquoise: [0x36, 0xbf, 0xc2],
};
