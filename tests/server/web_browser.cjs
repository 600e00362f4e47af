// The boards' pages in a real browser: Debian's chromium, headless, driven by puppeteer-core,
// loads them from slingward-scores on 127.0.0.1 over a seeded SQLite database. It checks the
// pages with axe-core (no violations), goes from tab to tab, page to page, to a player and
// through the search form with JavaScript off, shows a name with markup as text, has the
// content policy refuse an inline script, keeps the pages within a phone's width, and keeps
// screenshots at 360x740 and 1280x800 in the output folder.
//   node web_browser.cjs --deps DIR --scores PROGRAM --seed PROGRAM --out DIR
// Exits 77 (a skip) only when chromium cannot start.
'use strict';
const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ['deps', 'scores', 'seed', 'out']) {
  if (!args[need]) {
    console.error(`usage: node web_browser.cjs --deps DIR --scores PROGRAM --seed PROGRAM --out DIR (no --${need})`);
    process.exit(2);
  }
}
const modules = path.resolve(args.deps, 'node_modules');
const puppeteer = require(path.join(modules, 'puppeteer-core'));
const axeSource = fs.readFileSync(path.join(modules, 'axe-core', 'axe.min.js'), 'utf8');
const chromium = process.env.KX_CHROMIUM || '/usr/bin/chromium';
const kMarkupName = `<script>'"&`;

let passed = 0, failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.error(`FAILED: ${what}`);
  }
}

// The service on a free port; resolves with its base URL once it has read the boards.
function startService(db) {
  return new Promise((resolve, reject) => {
    const child = spawn(args.scores, ['--port', '0', '--db', db, '--game-url', 'https://example.org/slingward'],
                        {stdio: ['ignore', 'ignore', 'pipe']});
    let err = '';
    const timer = setTimeout(() => reject(new Error(`no start within 20 s:\n${err}`)), 20000);
    child.stderr.on('data', (chunk) => {
      err += chunk;
      const m = /listening on 127\.0\.0\.1:(\d+)/.exec(err);
      if (m && !child.base) {
        child.base = `http://127.0.0.1:${m[1]}`;
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.on('exit', (code) => reject(new Error(`slingward-scores ended (${code}):\n${err}`)));
  });
}

async function waitForBoards(base) {
  for (let i = 0; i < 200; i++) {
    const r = await fetch(`${base}/api/boards`);
    if (r.status === 200 && (await r.json()).boards[0].players === 130) return;
    await new Promise((done) => setTimeout(done, 50));
  }
  throw new Error('the boards were not read within 10 s');
}

// axe-core's checks of the page as it stands; every violation is a failure.
async function axeCheck(page, what) {
  await page.addScriptTag({content: axeSource});
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, {resultTypes: ['violations']});
    return r.violations.map((v) => `${v.id} (${v.impact}): ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  check(result.length === 0, `axe on ${what}: ${result.join('; ')}`);
}

async function text(page, selector) {
  return page.$eval(selector, (e) => e.textContent.trim());
}

async function main() {
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: 'new',
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
    });
  } catch (e) {
    console.log(`SKIP: chromium (${chromium}) cannot start here, so the pages were not tested in a browser: ${e.message.split('\n')[0]}`);
    process.exit(77);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'scores_web_browser_'));
  let service;
  try {
    const db = path.join(work, 'scores.sqlite');
    execFileSync(args.seed, [db], {stdio: 'inherit'});
    service = await startService(db);
    const base = service.base;
    await waitForBoards(base);
    fs.mkdirSync(args.out, {recursive: true});

    // Desktop, with axe injected past the content policy (which would refuse it, as it
    // refuses every script).
    const page = await browser.newPage();
    await page.setBypassCSP(true);
    await page.setViewport({width: 1280, height: 800});
    let response = await page.goto(`${base}/`, {waitUntil: 'load'});
    check(response.status() === 200, 'the first page answers 200');
    check((await page.title()) === 'Easy board - Slingward high scores', `title: ${await page.title()}`);
    check((await page.$eval('html', (e) => e.lang)) === 'en', 'lang is en');
    check((await page.$$eval('tbody tr', (rows) => rows.length)) === 50, 'a page holds 50 entries');
    check((await page.$$eval('thead th[scope=col]', (h) => h.length)) === 5, 'the table has 5 column headers');
    await page.screenshot({path: path.join(args.out, 'board-1280x800.png')});
    await axeCheck(page, 'the Easy board at 1280x800');

    // The name with markup is text, where it stands.
    const names = await page.$$eval('tbody td a', (links) => links.map((a) => a.textContent));
    check(names.includes(kMarkupName), `the name ${kMarkupName} shows as text: ${names.slice(0, 5)}`);

    // A player's page from the board, with their ranks and neighbours.
    const player = await page.$$eval('tbody td a', (links) => links[12].getAttribute('href'));
    await page.goto(base + player, {waitUntil: 'load'});
    check((await page.$$eval('tr.mine', (r) => r.length)) >= 1, 'the player\'s own row is marked');
    check((await page.$$eval('h2', (h) => h.map((e) => e.textContent))).every((t) => /: rank [\d,]+, [\d,]+ points$/.test(t)),
          'each board of the player says rank and points');
    check((await page.$$eval('table:first-of-type tbody tr', (r) => r.length)) === 11, 'five above and five below');
    await page.screenshot({path: path.join(args.out, 'player-1280x800.png')});
    await axeCheck(page, 'a player page at 1280x800');

    // The search, and a page past the boards' end.
    await page.goto(`${base}/search?name=${encodeURIComponent('<scr')}`, {waitUntil: 'load'});
    check((await text(page, 'tbody td a')) === kMarkupName, 'the search finds the name with markup, as text');
    await axeCheck(page, 'the search page');
    response = await page.goto(`${base}/boards/3?page=9`, {waitUntil: 'load'});
    check(response.status() === 404, 'a page past the end is 404');
    await axeCheck(page, 'the page past the end');

    // A phone: nothing wider than the screen, and the same checks.
    await page.setViewport({width: 360, height: 740});
    await page.goto(`${base}/boards/2`, {waitUntil: 'load'});
    check((await page.evaluate(() => document.documentElement.scrollWidth)) <= 360, 'the board fits 360 px');
    await page.screenshot({path: path.join(args.out, 'board-360x740.png')});
    await axeCheck(page, 'the Normal board at 360x740');
    await page.goto(base + player, {waitUntil: 'load'});
    check((await page.evaluate(() => document.documentElement.scrollWidth)) <= 360, 'the player page fits 360 px');
    await page.screenshot({path: path.join(args.out, 'player-360x740.png')});
    await axeCheck(page, 'a player page at 360x740');

    // JavaScript off, the content policy in force: links and the search form do it all.
    const plain = await browser.newPage();
    await plain.setJavaScriptEnabled(false);
    await plain.setViewport({width: 1280, height: 800});
    response = await plain.goto(`${base}/boards/1`, {waitUntil: 'load'});
    check(/default-src 'none'/.test(response.headers()['content-security-policy'] || ''), 'the page has its content policy');
    check(response.headers()['x-content-type-options'] === 'nosniff', 'the page has nosniff');
    await Promise.all([plain.waitForNavigation(), plain.click('nav[aria-label=Boards] a[href="/boards/3"]')]);
    check(plain.url() === `${base}/boards/3`, `the Hard tab: ${plain.url()}`);
    check((await text(plain, 'h1')) === 'Hard board', 'the Hard board\'s heading');
    await Promise.all([plain.waitForNavigation(), plain.click('nav[aria-label=Boards] a[href="/boards/1"]')]);
    await Promise.all([plain.waitForNavigation(), plain.click('a[rel=next]')]);
    check(plain.url() === `${base}/boards/1?page=2`, `the next page: ${plain.url()}`);
    check((await text(plain, 'tbody tr td')) === '51', 'the second page begins at rank 51');
    await Promise.all([plain.waitForNavigation(), plain.click('a[rel=next]')]);
    check((await plain.$$eval('tbody tr', (r) => r.length)) === 30, 'the last page holds the last 30');
    check((await plain.$('a[rel=next]')) === null, 'the last page has no next');
    await Promise.all([plain.waitForNavigation(), plain.click('a[rel=prev]')]);
    check(plain.url() === `${base}/boards/1?page=2`, 'back a page');
    const someone = await plain.$eval('tbody td a', (a) => a.textContent);
    await Promise.all([plain.waitForNavigation(), plain.click('tbody td a')]);
    check(plain.url().startsWith(`${base}/players/`) && (await text(plain, 'h1')) === someone, `the player page of ${someone}`);
    await plain.type('#name', 'nova1');
    await Promise.all([plain.waitForNavigation(), plain.keyboard.press('Enter')]);
    check(plain.url() === `${base}/search?name=nova1`, `the search form: ${plain.url()}`);
    const found = await plain.$$eval('tbody td a', (links) => links.map((a) => a.textContent));
    check(found.length > 0 && found.every((n) => n.toLowerCase().startsWith('nova1')), `found: ${found}`);
    check((await plain.$$eval('footer a', (a) => a.map((e) => e.href))).includes('https://example.org/slingward'),
          'the footer says where to get the game');

    // The content policy refuses an inline script, as it would one a name smuggled in.
    const strict = await browser.newPage();
    await strict.goto(`${base}/`, {waitUntil: 'load'});
    let refused = false;
    strict.on('console', (m) => { if (/Content Security Policy/.test(m.text())) refused = true; });
    await strict.addScriptTag({content: 'document.title = "ran"'}).catch(() => { refused = true; });
    check(refused && (await strict.title()) !== 'ran', 'an inline script is refused');
  } finally {
    if (service) service.kill('SIGTERM');
    await browser.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
