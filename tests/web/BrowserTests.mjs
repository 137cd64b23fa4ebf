// The game in a phone's browser: the real web client, served from loopback,
// in Debian's headless chromium at a landscape phone's size with touch.
//
//   node tests/web/BrowserTests.mjs WEB-FOLDER PICTURE-FOLDER [NAME-FILTER]
//
// ZINDLE_BROWSER_TOOLS names the folder with puppeteer-core and pngjs
// (scripts/test installs them into the web build tree).

import assert from 'node:assert/strict';
import path from 'node:path';
import {
  Colours, Game, HeadlessHost, HomeNetwork, LaunchBrowser, Layout, On, MenuHeight, Phone, ResultsHeight, RoomHeight,
  RunToEnd, Seats, ServePage, Upright, VirtualDisplay, Zindle,
} from './Browser.mjs';
import fs from 'node:fs';
import os from 'node:os';

const [webFolder, pictures, filter] = process.argv.slice(2);
if (!webFolder || !pictures) {
  console.error('usage: node BrowserTests.mjs WEB-FOLDER PICTURE-FOLDER [NAME-FILTER]');
  process.exit(2);
}

const cases = [];
const test = (name, run, options = {}) => cases.push({ name, run, ...options });

// Opens the game, waits for its window and its first trace, reads the
// layout, plays, and closes the tab however that ends.
async function Play(browser, server, options, play) {
  const game = await Game.Open(browser, server, options);
  try {
    assert.ok(await game.Up(), 'the game came up\n' + game.Said());
    game.layout = new Layout(await game.Geometry());
    await play(game);
  } finally {
    await game.Close();
  }
}

// Into the plaza from the home card, waited for until the heads-up display is there.
async function Explore(game) {
  assert.ok(await game.Tap(game.layout.Ontdek()), 'ONTDEK DE PLAZA tapped\n' + game.Said());
  assert.ok(await game.WaitFor((t) => t.dialog === 'none' && t.home === 0), 'the plaza\n' + game.Said());
}

test('the home card is drawn, and ONTDEK DE PLAZA opens the plaza under the heads-up display, full screen', async ({ browser, server }) => {
  await Play(browser, server, {}, async (game) => {
    const L = game.layout;
    const home = await game.WaitFor((t) => t.dialog === 'home');
    assert.ok(home, 'the home card opens first\n' + game.Said());
    const shot = await game.Shot(pictures, 'home');
    const k = Phone.deviceScaleFactor;
    // The card's pale paper, its yellow button, and the island beside it, not a blank canvas.
    const card = L.Css(On(L.HomeCard(), [20, -20], [368, 40]));
    assert.ok(shot.ShareNear(card, Colours.Pale, k, 24) > 0.5, 'the card is drawn: ' + shot.file);
    assert.ok(shot.ShareNear(L.Css(L.Ontdek()), Colours.Yellow, k, 30) > 0.4, 'ONTDEK DE PLAZA is drawn');
    const island = { x: L.Css(L.HomeCard()).x + L.Css(L.HomeCard()).w + 20, y: 40, w: 300, h: 300 };
    assert.ok(shot.Colours(island, k) > 40, 'the island is drawn beside the card');

    await Explore(game);
    // The first tap took the whole screen, as far as the browser allows it (here it does).
    await game.page.waitForFunction(() => !!document.fullscreenElement, { timeout: 60000 });
    const hud = await game.Shot(pictures, 'hud');
    assert.ok(hud.ShareNear(L.Css(L.MenuButton()), Colours.Lilac, k, 30) > 0.3, 'the MENU button shows');
  });
});

test('a finger on the stick walks seat 0, and a second finger on SPRING jumps while the stick is held', async ({ browser, server }) => {
  await Play(browser, server, {}, async (game) => {
    await Explore(game);
    const L = game.layout;
    const pad = await game.Middle(L.StickPad());
    const start = game.Last();
    const stick = await game.Finger(pad);
    // Pushed to the right, as far as the pad goes.
    await stick.move(pad.x + (await game.At(60, 0)).x, pad.y);
    const walking = await game.WaitFor((t) => Math.hypot(t.px - start.px, t.pz - start.pz) > 1.5);
    assert.ok(walking, 'the stick walks seat 0\n' + game.Said());
    assert.equal(walking.localId, 0);

    // A tap of a second finger while the first holds the stick.
    const jumps = game.WaitFor((t) => t.heights[0] > 0.3);
    const spring = await game.Finger(await game.Middle(L.Spring()));
    await spring.end();
    const jumped = await jumps;
    assert.ok(jumped, 'SPRING jumps while the stick is held\n' + game.Said());
    const landed = await game.WaitFor((t) => t.heights[0] < 0.05 && Math.hypot(t.px - jumped.px, t.pz - jumped.pz) > 0.5);
    assert.ok(landed, 'the stick still walks after the jump\n' + game.Said());
    await stick.end();
    const stopped = await game.WaitFor(() => true);
    const still = await game.WaitFor((t) => t.px === stopped.px && t.pz === stopped.pz);
    assert.ok(still, 'letting go of the stick stops the walk\n' + game.Said());
  });
});

test('MENU opens the pause menu and escape closes it; its buttons set reduced motion and the sound', async ({ browser, server }) => {
  await Play(browser, server, {}, async (game) => {
    await Explore(game);
    const L = game.layout;
    assert.ok(await game.Tap(L.MenuButton()), 'MENU tapped');
    assert.ok(await game.WaitFor((t) => t.dialog === 'menu'), 'MENU opens the menu\n' + game.Said());
    await game.Shot(pictures, 'menu');
    await game.Key('Escape');
    assert.ok(await game.WaitFor((t) => t.dialog === 'none'), 'escape closes it\n' + game.Said());

    await game.Key('Escape');
    assert.ok(await game.WaitFor((t) => t.dialog === 'menu'), 'escape opens it again');
    const sound = game.Last().sound;
    assert.ok(await game.Tap(L.MenuButtonAt([625, -438], [200, 60])), 'GELUID tapped');
    assert.ok(await game.WaitFor((t) => t.sound === 1 - sound && t.dialog === 'menu'), 'GELUID turns the sound over, the menu stays');
    assert.ok(await game.Tap(L.MenuButtonAt([440, -255], [385, 65])), 'MINDER BEWEGING tapped');
    assert.ok(await game.WaitFor((t) => t.calm === 1 && t.dialog === 'none'), 'MINDER BEWEGING calms the view\n' + game.Said());
  });
});

test('MINIGAMES starts each game, and a finished hunt shows its results', async ({ browser, server }) => {
  for (const g of [1, 2, 3]) {
    await Play(browser, server, {}, async (game) => {
      const L = game.layout;
      assert.ok(await game.Tap(L.HomeMinigames()), 'MINIGAMES tapped');
      assert.ok(await game.WaitFor((t) => t.dialog === 'games'), 'the game choice\n' + game.Said());
      if (g === 1) await game.Shot(pictures, 'games');
      assert.ok(await game.Tap(L.Speel(g)), 'SPEEL tapped');
      const started = await game.WaitFor((t) => t.game === g);
      assert.ok(started, `game ${g} starts\n` + game.Said());
      await game.Shot(pictures, `game-${g}`);
      if (g !== 3) return;
      const over = await game.WaitFor((t) => t.game === 3 && t.results === 1 && t.dialog === 'results', 300);
      assert.ok(over, 'the bots find every star and the results show\n' + game.Said());
      const shot = await game.Shot(pictures, 'results');
      const card = L.Dialog(ResultsHeight);
      assert.ok(shot.ShareNear(L.Css(On(card, [35, -440], [380, 62])), Colours.Yellow, Phone.deviceScaleFactor, 30) > 0.4, 'NOG EEN RONDE shows');
    });
  }
});

test('the room dialog in a page asks for the code alone, the on-screen keyboard types it, and a join to a page server without a room ends in solo play', async ({ browser, server }) => {
  // The page joins the host that served it; this server serves the files and has no room.
  await Play(browser, server, {}, async (game) => {
    const L = game.layout;
    assert.ok(await game.Tap(On(L.HomeCard(), [211, -452], [169, 60])), 'SAMEN tapped');
    assert.ok(await game.WaitFor((t) => t.dialog === 'room'), 'the room dialog\n' + game.Said());
    const card = L.Dialog(RoomHeight);
    // The code as a phone's on-screen keyboard types it: text put into the
    // focused field (no key events), and a character taken back.
    assert.ok(await game.Tap(On(card, [445, -170], [380, 58])), 'the code field');
    const keyboard = await game.page.createCDPSession();
    await game.page.waitForFunction(() => document.activeElement && document.activeElement.id === 'zindle-keyboard',
      { timeout: 60000 });
    const typed = game.Last().typed;
    await keyboard.send('Input.insertText', { text: '123456' });
    assert.ok(await game.WaitFor((t) => t.typed >= typed + 6), 'the on-screen keyboard types\n' + game.Said());
    await game.page.evaluate(() => document.activeElement.dispatchEvent(
      new InputEvent('input', { inputType: 'deleteContentBackward', bubbles: true })));
    assert.ok(await game.Tap(On(card, [445, -245], [380, 62])), 'DOE MEE tapped');
    assert.ok(await game.WaitFor((t) => t.status === 'Vul de code van 6 cijfers in.'), 'five digits are left\n' + game.Said());
    assert.ok(await game.Tap(On(card, [445, -170], [380, 58])), 'the code field again');
    await keyboard.send('Input.insertText', { text: '6' });
    assert.ok(await game.WaitFor((t) => t.typed >= typed + 7), 'the sixth digit again');
    assert.ok(await game.Tap(On(card, [445, -245], [380, 62])), 'DOE MEE tapped');
    const alone = await game.WaitFor((t) => t.status === 'Geen verbinding. Controleer wifi, adres en firewall.');
    assert.ok(alone, 'the join ends in solo play\n' + game.Said());
    assert.equal(alone.humans, 1);
    await game.Shot(pictures, 'room');
    await game.Key('Escape');
    assert.ok(await game.WaitFor((t) => t.dialog === 'none' && t.humans === 1), 'back to the game\n' + game.Said());
  });
});

// ---- Phones in the family PC's room ----

const Joined = 'Verbonden met familiekamer';
const Lost = 'Verbinding verbroken. Je speelt weer solo.';

// Out of the home card, if the join left it open, into the plaza.
async function IntoPlaza(game) {
  if (game.Last().dialog === 'home') await Explore(game);
  assert.ok(await game.WaitFor((t) => t.dialog === 'none'), 'the plaza\n' + game.Said());
}

test('a phone opens the page its host serves, joins by the code in the address, walks its seat on the host, and plays solo again when the host ends', async ({ browser }) => {
  const host = await HeadlessHost(webFolder);
  try {
    await Play(browser, host, { fragment: host.code }, async (game) => {
      const joined = await game.WaitFor((t) => t.status === Joined && t.localId >= 1, 120);
      assert.ok(joined, 'the code in the address joins at once\n' + game.Said() + '\nhost:\n' + host.Said());
      assert.match(await host.Ask('status', /^humans=/), /^humans=2 /, 'the host counts the phone');
      await IntoPlaza(game);

      const seat = joined.localId;
      const start = Seats(await host.WaitForLine(/^trace /, 60, host.lines.length))[seat];
      const pad = await game.Middle(game.layout.StickPad());
      const stick = await game.Finger(pad);
      await stick.move(pad.x + (await game.At(60, 0)).x, pad.y);
      const walked = await host.WaitForLine((line) => {
        const seats = Seats(line);
        return seats && Math.hypot(seats[seat][0] - start[0], seats[seat][2] - start[2]) > 1.5;
      }, 120, host.lines.length);
      await stick.end();
      assert.ok(walked, 'the phone\'s stick walks its seat on the host\n' + host.Said());
      await game.Shot(pictures, 'phone-member');

      await host.Kill();
      const alone = await game.WaitFor((t) => t.status === Lost && t.humans === 1, 60);
      assert.ok(alone, 'back in solo play when the host is gone\n' + game.Said());
      assert.equal(alone.localId, 0);
    });
  } finally {
    await host.Kill();
  }
});

test('a wrong code in the address is refused in the host\'s words, and the page plays solo', async ({ browser }) => {
  const host = await HeadlessHost(webFolder);
  try {
    // Six digits, so the page sends it, and never a room's code (those start at 100000).
    await Play(browser, host, { fragment: '000000' }, async (game) => {
      const refused = await game.WaitFor((t) => t.status === 'Code klopt niet.', 120);
      assert.ok(refused, 'refused\n' + game.lines.filter((l) => !/trace/.test(l)).join('\n') + '\nhost:\n' + host.Said(40));
      assert.equal(refused.localId, 0);
      assert.match(await host.Ask('status', /^humans=/), /^humans=1 /, 'nobody joined');
    });
  } finally {
    await host.Kill();
  }
});

test('a window and a phone in one room play the colour floor to its results on both', async ({ browser }) => {
  const host = await HeadlessHost(webFolder);
  const screen = await VirtualDisplay();
  const window = new Zindle(['--join', '127.0.0.1', host.code, '--port', String(host.port), '--trace', '--mute'],
    { DISPLAY: screen.display });
  try {
    assert.ok(await window.WaitForLine(/status=Verbonden met familiekamer$/, 180), 'the window joins\n' + window.Said());
    await Play(browser, host, { fragment: host.code }, async (game) => {
      assert.ok(await game.WaitFor((t) => t.status === Joined, 120), 'the phone joins\n' + game.Said());
      assert.match(await host.Ask('status', /^humans=/), /^humans=3 /, 'the host counts both');
      host.Command('start 2');
      const results = (t) => t.game === 2 && t.results === 1;
      const [phone, desk] = await Promise.all([
        game.WaitFor(results, 400),
        window.WaitForLine((line) => /^zindle: trace game=2 .*results=1 /.test(line), 400, window.lines.length),
      ]);
      assert.ok(phone, 'the phone shows the results\n' + game.Said());
      assert.ok(desk, 'the window shows the results\n' + window.Said());
      await game.Shot(pictures, 'phone-results');
    });
  } finally {
    await window.Kill();
    screen.close();
    await host.Kill();
  }
});

test('a phone scans the QR code on the window of the family PC, joins its room and plays the colour floor to its results', async () => {
  // The PC needs a private address to show phones one: a home network of the suite's own gives it one.
  const home = await HomeNetwork();
  if (home.why) {
    console.log('skipped: ' + home.why);
    return;
  }
  const screen = await VirtualDisplay();
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'zindle-qr-'));
  const env = { DISPLAY: screen.display };
  const pc = new Zindle(['--host', '--trace', '--mute', '--web-client', path.resolve(webFolder)], env,
    { network: home, cwd: shots });
  let browser;
  try {
    const trace = (test) => (line) => /^zindle: trace /.test(line) && test(line);
    assert.ok(await pc.WaitForLine(trace((l) => / dialog=room /.test(l) && !/ code=- /.test(l)), 180),
      'the window opens on its room dialog\n' + pc.Said());
    const printed = (await pc.WaitForLine(/^phone=/, 10)).slice('phone='.length);
    assert.match(printed, /^http:\/\/10\.214\.0\.2:27420\/#\d{6}$/);

    // F12 writes the window as the player sees it; zbarimg reads the code off it.
    const from = pc.lines.length;
    assert.equal((await RunToEnd('xdotool', ['key', 'F12'], env)).code, 0);
    const wrote = await pc.WaitForLine(/^zindle: wrote /, 60, from);
    assert.ok(wrote, 'the window wrote its picture\n' + pc.Said());
    const picture = path.resolve(shots, wrote.slice('zindle: wrote '.length));
    fs.copyFileSync(picture, path.join(pictures, 'pc-room-qr.png'));
    const read = await RunToEnd('zbarimg', ['--raw', '-q', picture]);
    const scanned = read.out.trim();
    assert.equal(scanned, printed, 'the QR code on the screen is the phone address');

    browser = await LaunchBrowser({ executable: home.Chromium() });
    const [address, code] = scanned.split('#');
    await Play(browser, { url: address }, { fragment: code }, async (game) => {
      assert.ok(await game.WaitFor((t) => t.status === Joined && t.localId >= 1, 120), 'the phone joins\n' + game.Said());
      assert.ok(await pc.WaitForLine(trace((l) => / humans=2 /.test(l)), 60, pc.lines.length), 'the PC counts the phone');
      // On the PC: close the dialog, SPELEN (no portal near), then the colour floor's SPEEL.
      for (const [x, y, dialog] of [[1029, 117, 'none'], [1175, 513, 'games'], [640, 565, 'none']]) {
        const before = pc.lines.length;
        assert.equal((await RunToEnd('xdotool', ['mousemove', String(x), String(y), 'click', '1'], env)).code, 0);
        assert.ok(await pc.WaitForLine(trace((l) => l.includes(` dialog=${dialog} `)), 60, before),
          `the PC's dialog is ${dialog}\n` + pc.Said());
      }
      const results = await Promise.all([
        game.WaitFor((t) => t.game === 2 && t.results === 1, 400),
        pc.WaitForLine(trace((l) => /^zindle: trace game=2 .*results=1 /.test(l)), 400, pc.lines.length),
      ]);
      assert.ok(results[0], 'the phone shows the results\n' + game.Said());
      assert.ok(results[1], 'the PC shows the results\n' + pc.Said());
      await game.Shot(pictures, 'phone-scanned-results');
    });
  } finally {
    if (browser) await browser.close().catch(() => {});
    await pc.Kill();
    screen.close();
    await home.close();
    fs.rmSync(shots, { recursive: true, force: true });
  }
});

test('the address picks a game and mutes it; options a page has no use for are named and ignored', async ({ browser, server }) => {
  await Play(browser, server, { query: 'start=2&mute&trace&host&join=1.2.3.4' }, async (game) => {
    const t = await game.WaitFor((t) => t.game === 2);
    assert.ok(t, '?start=2 starts the colour floor\n' + game.Said());
    assert.equal(t.sound, 0, '?mute');
    assert.ok(game.lines.some((l) => /--host is not an option in a browser; ignored/.test(l)), game.Said(40));
    assert.ok(game.lines.some((l) => /--join is not an option in a browser; ignored/.test(l)), game.Said(40));
  });
  await Play(browser, server, { query: 'start=9&trace' }, async (bad) => {
    assert.ok(bad.lines.some((l) => /--start needs a game from 1 to 3 .*; the game starts without it$/.test(l)), bad.Said(40));
    assert.equal(bad.Last().game, 0, 'a bad number starts the plaza');
  });
});

test('the heads-up display keeps inside the safe area the browser gives, clear of a notch', async ({ browser, server }) => {
  // The page reads the browser's env(safe-area-inset-*); a notch is tried by the page's own override.
  const setup = (page) => page.evaluateOnNewDocument(() => {
    document.addEventListener('DOMContentLoaded', () => {
      document.documentElement.style.setProperty('--zindle-safe-left', '44px');
      document.documentElement.style.setProperty('--zindle-safe-right', '30px');
    });
  });
  await Play(browser, server, { setup }, async (game) => {
    await Explore(game);
    const shot = await game.Shot(pictures, 'hud-safe-area');
    const L = game.layout;
    const k = Phone.deviceScaleFactor;
    const menu = L.Css(L.MenuButton());
    const inside = { ...menu, x: menu.x - 30 };
    assert.ok(shot.ShareNear(inside, Colours.Lilac, k, 30) > 0.3, 'MENU moves in from the right edge by the inset');
    assert.ok(shot.ShareNear({ ...menu, x: menu.x + menu.w - 30, w: 30 }, Colours.Lilac, k, 30) < 0.1, 'nothing of MENU under the notch');
  });
});

test('held upright, the game pauses under the hint to turn the phone, and plays on when turned', async ({ browser, server }) => {
  const game = await Game.Open(browser, server, { viewport: Upright });
  try {
    // Its renderer says it is there; the game's own frames wait for the turn.
    assert.ok(await game.WaitForLine(/^zindle: OpenGL ES /, 120), 'the game came up\n' + game.Said());
    const hint = await game.page.waitForFunction(
      () => getComputedStyle(document.getElementById('turn')).display === 'flex', { timeout: 60000 });
    assert.ok(hint, 'the hint shows');
    // Paused: across a good number of the page's frames, no frame of the game runs.
    const before = game.lines.length;
    await game.page.evaluate(() => new Promise((done) => {
      let frames = 0;
      const next = () => (++frames >= 40 ? done() : requestAnimationFrame(next));
      requestAnimationFrame(next);
    }));
    assert.equal(game.Traces(before).length, 0, 'no game frame while upright\n' + game.Said());
    const shot = await game.Shot(pictures, 'upright');
    assert.ok(shot.Colours({ x: 0, y: 0, w: 390, h: 200 }, Upright.deviceScaleFactor) > 1, 'the paused game shows under the hint');
    assert.match(await game.page.$eval('#turn', (e) => e.textContent), /Draai je telefoon dwars om verder te spelen\./);

    await game.page.setViewport(Phone);
    assert.ok(await game.WaitFor((t) => t.dialog === 'home'), 'turned, the game plays on\n' + game.Said());
    assert.equal(await game.page.$eval('#turn', (e) => getComputedStyle(e).display), 'none');
  } finally {
    await game.Close();
  }
});

test('without WebGL 2 the page says so in one clear Dutch message and loads nothing more', async ({ server }) => {
  const browser = await LaunchBrowser({ webgl: false });
  try {
    const page = await browser.newPage();
    await page.setViewport(Phone);
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(server.url);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('problem')).display === 'flex', { timeout: 60000 });
    const text = await page.$eval('#problem-text', (e) => e.textContent);
    assert.match(text, /WebGL 2 ontbreekt/);
    await page.screenshot({ path: path.join(pictures, 'no-webgl.png') });
    assert.deepEqual(asked.filter((p) => /\.(js|wasm|data)$/.test(p)), [], 'the game is not downloaded');
  } finally {
    await browser.close();
  }
});

test('sound waits for the first tap, as a browser wants it', async ({ server }) => {
  const browser = await LaunchBrowser({ autoplay: false });
  try {
    await Play(browser, server, {}, async (game) => {
      const state = () => game.page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
      assert.notEqual(await state(), 'running', 'no sound before a gesture');
      assert.ok(await game.Tap(game.layout.Ontdek()), 'a first tap');
      await game.page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 60000 });
      assert.equal(game.Last().sound, 1);
    });
  } finally {
    await browser.close();
  }
});

// ---- Runner ----

const server = await ServePage(webFolder);
const browser = await LaunchBrowser();
let failed = 0;
try {
  for (const c of cases) {
    if (filter && !c.name.includes(filter)) continue;
    const started = Date.now();
    try {
      await c.run({ browser, server });
      console.log(`ok    ${c.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      ++failed;
      console.log(`FAIL  ${c.name} (${((Date.now() - started) / 1000).toFixed(1)} s)\n${error.stack || error}`);
    }
  }
} finally {
  await browser.close().catch(() => {});
  await server.close();
}
console.log(failed ? `${failed} of the browser tests failed; pictures in ${pictures}` : `every browser test passed; pictures in ${pictures}`);
process.exit(failed ? 1 : 0);
