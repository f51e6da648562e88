// The encyclopedia measured in the real program: time to the first tiles, a search repainting
// the grid, scrolling the grid and the memory taken once the whole grid has passed the view;
// then the deck list with 500 decks: from the click on the "Колоды" tab to the painted first
// screenful; then the deck builder: from the click on a deck of 40 different
// cards to its painted column, and from a click on a grid tile to the repainted column and
// summary; then a local draft: from a pick's click to the next booster painted. Starts the
// program RUNS times (default 3) on its sample data (and those decks) and prints the medians.
// Each run starts the program twice: with card pictures served whole ("whole") and with grids
// given pictures at tile size ("sized", the default), each on an empty cache; the ratios
// compare the two.
// Then long deck lists (5,000 and 20,000 decks in the decks store before the start): the first
// screenful of the deck list, the elements its grid holds once settled, a deck dragged with the
// mouse from the drop to the painted new order, and a card added in the deck builder from the
// click to the repainted count.
// What users feel (each run, sized pictures): coldPicturesMs, from the program's start on a fresh
// profile with an empty picture cache to every picture of the first screenful painted, and
// warmPicturesMs, the same for a second start with the cache filled; scrollFps against floorFps,
// the same scroll over an empty page of the grid's height in the same run; memoryFirstMb and
// memoryWholeMb, the group's PSS after the first tiles and after the whole grid passed;
// deckScreenMs and deckAllMs, the deck list's first screenful and every tile it builds painted
// with its picture; and their ratios coldOverWarm, scrollOverFloor, memoryGrowth and
// deckAllOverScreen; memorySettledMb, the group's PSS ten seconds later, and memoryReleasedMb,
// once the renderer was then told of critical memory pressure, with settledGrowth and
// releasedGrowth against memoryFirstMb.
//   node bench/page/bench_page.mjs [RUNS]
// BENCH_FLAGS replaces the browser engine's command-line flags (default "--disable-gpu");
// BENCH_PART=decks measures the long deck lists only, BENCH_PART=grids the grids and screens,
// BENCH_PART=shots takes the pictures of a fresh start only;
// BENCH_MODES=sized starts the program with sized pictures only.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  attach,
  buildDir,
  launch,
  makeHome,
  openSession,
  programWindows,
  screenshot,
  startDisplay,
  waitFor,
} from "../../tests/e2e/harness.mjs";
import { dragTile } from "../../tests/e2e/helpers/drag_tile.mjs";

const DECKS = 500;
const LONG_LISTS = [5000, 20000];
const cardIds = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => c.id);
function writeDecks(home, count = DECKS) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const decks = Array.from({ length: count }, (_, i) => ({
    id: `bench-${i}`,
    name: `Колода ${i + 1}`,
    cards: Array.from({ length: 30 + (i % 25) }, (_, k) => cardIds[(i * 7 + k) % cardIds.length]),
    side: [],
    date: 1,
    tags: i % 3 ? ["Констрактед"] : ["Фан", "Избранное"],
  }));
  // The first deck has 40 different cards: 40 lines in the builder's column.
  decks[0].cards = cardIds.slice(0, 40);
  writeFileSync(
    path.join(folder, "user_decks.json"),
    JSON.stringify({ decks: { decks, tags: ["Избранное", "Констрактед", "Фан"] }, __internal__: { migrations: { version: "8.4.6" } } }),
  );
}

// Arms the page for one measurement: window.benchPaint becomes the milliseconds from the first
// `event` at the element `selector` names (the window when none) to the first frame painted
// once done(...args) holds in the page, or null after timeoutMs.
async function armPaint(page, { event = "click", selector = null, done, args = [], timeoutMs = 10000 }) {
  await page.evaluate(
    (event, selector, done, args, timeoutMs) => {
      const check = new Function("...args", `return (${done})(...args);`);
      window.benchPaint = new Promise((resolve) => {
        let startAt = 0;
        (selector ? document.querySelector(selector) : window).addEventListener(event, () => (startAt = performance.now()), {
          capture: true,
          once: true,
        });
        const observer = new MutationObserver(() => {
          if (!startAt || !check(...args)) return;
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - startAt)));
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        setTimeout(() => resolve(null), timeoutMs);
      });
    },
    event,
    selector,
    done.toString(),
    args,
    timeoutMs,
  );
}

// Milliseconds from the click on the "Колоды" tab to the first frame painted with `count` deck
// tiles, each with its deck's name.
async function deckListPaint(page, count, timeoutMs = 10000) {
  const tab = "nav.tabs a:nth-child(2)";
  const done = (count) =>
    [...document.querySelectorAll("[data-testid=deck-grid] [data-testid=card-tile] .text")].filter((e) => e.textContent !== "")
      .length >= count;
  await armPaint(page, { selector: tab, done, args: [count], timeoutMs });
  await page.click(tab);
  return page.evaluate(() => window.benchPaint);
}

// Milliseconds from the click on the "Колоды" tab to the first frame painted with the first
// screenful, and to the first frame in which every tile the list builds shows its picture.
async function deckListAll(page, timeoutMs = 20000) {
  const tab = "nav.tabs a:nth-child(2)";
  await page.evaluate(
    (tab, timeoutMs) => {
      window.benchDeckAll = new Promise((resolve) => {
        let startAt = 0;
        let screen = null;
        document.querySelector(tab).addEventListener("click", () => (startAt = performance.now()), { capture: true, once: true });
        const settled = () => {
          const tiles = document.querySelectorAll("[data-testid=deck-grid] [data-testid=card-tile]");
          const pictures = [...document.querySelectorAll("[data-testid=deck-grid] img")];
          return tiles.length > 0 && pictures.length >= tiles.length && pictures.every((img) => img.complete && img.naturalWidth > 0);
        };
        const poll = () => {
          if (!startAt) return requestAnimationFrame(poll);
          if (screen === null && document.querySelectorAll("[data-testid=deck-grid] [data-testid=card-tile]").length >= 24)
            screen = performance.now() - startAt;
          if (screen !== null && settled()) {
            const pictures = [...document.querySelectorAll("[data-testid=deck-grid] img")];
            Promise.all(pictures.map((img) => img.decode().catch(() => {}))).then(() =>
              requestAnimationFrame(() => setTimeout(() => resolve({ screen, all: performance.now() - startAt }))),
            );
            return;
          }
          requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
        setTimeout(() => resolve({ screen, all: null }), timeoutMs);
      });
    },
    tab,
    timeoutMs,
  );
  await page.click(tab);
  return page.evaluate(() => window.benchDeckAll);
}

// The same scroll as scroll() over an empty page of the grid's height: the page's own content
// hidden meanwhile, so that the frames cost what the engine needs for any page.
async function floorScroll(page) {
  await page.evaluate(() => {
    const height = document.documentElement.scrollHeight;
    window.benchHidden = [...document.body.children].filter((e) => e.style.display !== "none");
    for (const element of window.benchHidden) element.style.display = "none";
    const blank = document.createElement("div");
    blank.id = "bench-blank";
    blank.style.height = `${height}px`;
    document.body.append(blank);
    scrollTo(0, 0);
  });
  const result = await scroll(page);
  await page.evaluate(() => {
    document.getElementById("bench-blank").remove();
    for (const element of window.benchHidden) element.style.display = "";
    scrollTo(0, 0);
  });
  // The page laid out and painted again before anything else is measured.
  await new Promise((r) => setTimeout(r, 1000));
  return result;
}

// The start, step by step, in milliseconds: the program and the browser engine up to the
// page's navigation (engineMs), the page's script loaded and run (scriptMs), the bridge to the
// host (bridgeMs), the card database (cardsMs), the stores (storesMs) and the first tiles drawn
// (tilesMs).
async function startSteps(page, startedAt) {
  const marks = await page.evaluate(() =>
    Object.fromEntries(
      ["script-start", "bridge-ready", "cards-loaded", "stores-loaded", "first-tiles"].map((name) => [
        name,
        performance.getEntriesByName(name)[0]?.startTime ?? NaN,
      ]),
    ),
  );
  const origin = await page.evaluate(() => performance.timeOrigin);
  return {
    engineMs: origin - startedAt,
    scriptMs: marks["script-start"],
    bridgeMs: marks["bridge-ready"] - marks["script-start"],
    cardsMs: marks["cards-loaded"] - marks["bridge-ready"],
    storesMs: marks["stores-loaded"] - marks["cards-loaded"],
    tilesMs: marks["first-tiles"] - marks["stores-loaded"],
  };
}

// Milliseconds from startedAt (the wall clock before the program started) to the page's mark
// that the first screenful's pictures are painted.
async function picturesPainted(page, startedAt) {
  const mark = await waitFor(
    () => page.evaluate(() => performance.getEntriesByName("first-pictures")[0]?.startTime + performance.timeOrigin),
    30000,
    "the first screenful's pictures",
  );
  return mark - startedAt;
}

// Milliseconds from a click to the first frame painted after `done()` holds in the page.
async function paintAfterClick(page, selector, done, ...args) {
  return paintAfterClickWithin(page, 10000, selector, done, ...args);
}
async function paintAfterClickWithin(page, timeoutMs, selector, done, ...args) {
  await armPaint(page, { selector, done, args, timeoutMs });
  await page.click(selector);
  return page.evaluate(() => window.benchPaint);
}

// The deck builder: opening the 40-card deck from the deck list (five times), then 50 clicks
// on a grid tile, each to the repainted count of the summary (each waited for up to timeoutMs).
async function deckBuilder(page, { opens = 5, edits = 50, timeoutMs = 10000 } = {}) {
  const paint = (selector, done, ...args) => paintAfterClickWithin(page, timeoutMs, selector, done, ...args);
  const opening = [];
  for (let i = 0; i < opens; i++) {
    await page.evaluate(() => (location.hash = "#/app/decks"));
    await page.waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]");
    await new Promise((r) => setTimeout(r, 800));
    opening.push(
      await paint("[data-testid=deck-grid] [data-testid=card-tile]", () =>
        document.querySelectorAll("[data-testid=main-lines] [data-testid=deck-line]").length >= 40,
      ),
    );
  }
  await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
  await new Promise((r) => setTimeout(r, 1500));
  const clicks = [];
  for (let i = 0; i < edits; i++) {
    const before = await page.$eval("[data-testid=main-count]", (e) => e.textContent);
    clicks.push(
      await paint(
        "[data-testid=card-grid] [data-testid=card-tile]",
        (before) => document.querySelector("[data-testid=main-count]")?.textContent !== before,
        before,
      ),
    );
    await new Promise((r) => setTimeout(r, 100));
  }
  return { builderOpenMs: median(opening.filter((v) => v !== null)), tileClickMs: median(clicks.filter((v) => v !== null)) };
}

// Milliseconds from letting go of a deck dragged with the mouse from the first tile of the list
// onto the third to the first frame painted with the deck in third place.
async function dragDeck(page, timeoutMs) {
  const tiles = await page.$$("[data-testid=deck-grid] [data-testid=card-tile]");
  const name = await tiles[0].$eval(".text", (e) => e.textContent);
  const done = (name) => document.querySelectorAll("[data-testid=deck-grid] [data-testid=card-tile] .text")[2]?.textContent === name;
  await armPaint(page, { event: "pointerup", done, args: [name], timeoutMs });
  await dragTile(page, tiles[0], tiles[2]);
  return page.evaluate(() => window.benchPaint);
}

// The elements inside the deck grid once their number has stayed the same for two seconds.
async function settledDeckElements(page) {
  const count = () => page.$eval("[data-testid=deck-grid]", (grid) => grid.querySelectorAll("*").length);
  let last = -1;
  let since = Date.now();
  for (const deadline = Date.now() + 120000; Date.now() < deadline; ) {
    const now = await count();
    if (now !== last) [last, since] = [now, Date.now()];
    else if (Date.now() - since >= 2000) break;
    await new Promise((r) => setTimeout(r, 250));
  }
  return last;
}

// One start of the program with `count` decks: the deck list's first screenful (three times),
// the elements it builds, five drags, then the deck builder opened once and five cards added.
async function longDeckList(count) {
  const timeoutMs = 120000;
  return measured({ prepare: (home) => writeDecks(home, count) }, async (page) => {
    await new Promise((r) => setTimeout(r, 2000));
    const screenful = [];
    for (let i = 0; i < 3; i++) {
      await page.evaluate(() => (location.hash = "#/"));
      await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
      await new Promise((r) => setTimeout(r, 1500));
      screenful.push(await deckListPaint(page, 24, timeoutMs));
    }
    const result = { screenfulMs: median(screenful.filter((v) => v !== null)), elements: await settledDeckElements(page) };
    const moves = [];
    for (let i = 0; i < 5; i++) {
      moves.push(await dragDeck(page, timeoutMs));
      await settledDeckElements(page);
    }
    result.moveMs = median(moves.filter((v) => v !== null));
    const builder = await deckBuilder(page, { opens: 1, edits: 5, timeoutMs });
    result.builderEditMs = builder.tileClickMs;
    return result;
  });
}

// The limited screen: a local draft with seven computer seats, from a click on the booster's
// first tile to the next booster painted (20 picks; the last pick of a round, which leads to a
// break, is not counted).
async function draftPicks(page) {
  const tiles = (grid) => `[data-testid=${grid}] > [data-testid=card-tile]`;
  await page.evaluate(() => (location.hash = "#/app/draft"));
  await page.waitForSelector("[data-testid=setup-start]");
  await page.click("[data-testid=setup-start]");
  await page.waitForSelector(tiles("booster"));
  await new Promise((r) => setTimeout(r, 800));
  const picks = [];
  while (picks.length < 20) {
    if (await page.$("[data-testid=limited-break]")) {
      await page.click("[data-testid=break-continue]");
      await page.waitForSelector(tiles("booster"));
      continue;
    }
    const own = (await page.$$(tiles("own-cards"))).length;
    if ((await page.$$(tiles("booster"))).length === 1) {
      await page.click(tiles("booster"));
      await page.waitForSelector("[data-testid=limited-break]");
      continue;
    }
    picks.push(
      await paintAfterClick(
        page,
        tiles("booster"),
        (own, ownTiles, boosterTiles) =>
          document.querySelectorAll(ownTiles).length > own && document.querySelectorAll(boosterTiles).length > 0,
        own,
        tiles("own-cards"),
        tiles("booster"),
      ),
    );
    await new Promise((r) => setTimeout(r, 100));
  }
  return { draftPickMs: median(picks.filter((v) => v !== null)) };
}

const runs = Number(process.argv[2] ?? 3);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

// Memory of the program's whole process group (browser, renderer, GPU process): the resident
// sizes added up, and the proportional sizes, which count pages shared by the processes (the
// engine's libraries, shared memory) once.
function groupMemoryMb(pid) {
  const pids = execFileSync("ps", ["-o", "pid=", "-g", String(pid)], { encoding: "utf8" }).split("\n").filter(Boolean);
  const sum = (field) =>
    pids.reduce((total, p) => {
      try {
        const rollup = readFileSync(`/proc/${p.trim()}/smaps_rollup`, "utf8");
        return total + Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
      } catch {
        return total; // gone meanwhile
      }
    }, 0) / 1024;
  return { rss: sum("Rss"), pss: sum("Pss") };
}

// Milliseconds from the last edit in the search field to the first painted frame after the grid
// changed, less the 200 ms debounce.
async function searchRepaint(page, text) {
  // The observer is in place before the key goes out.
  await page.evaluate(() => {
    window.benchRepaint = new Promise((resolve) => {
      let editAt = 0;
      const onEdit = () => (editAt = performance.now());
      addEventListener("input", onEdit, true);
      const grid = document.querySelector("[data-testid=card-grid]");
      const observer = new MutationObserver(() => {
        if (!editAt) return;
        observer.disconnect();
        removeEventListener("input", onEdit, true);
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - editAt - 200)));
      });
      observer.observe(grid, { childList: true, subtree: true, attributes: true, characterData: true });
      setTimeout(() => resolve(null), 5000);
    });
  });
  if (text === "Backspace") await page.keyboard.press(text);
  else await page.keyboard.type(text);
  return page.evaluate(() => window.benchRepaint);
}

// Frame times while the page scrolls by 60 pixels every frame for three seconds, down then up.
async function scroll(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const frames = [];
        let last = performance.now();
        const start = last;
        let direction = 60;
        const step = (now) => {
          frames.push(now - last);
          last = now;
          if (innerHeight + scrollY >= document.documentElement.scrollHeight - 2) direction = -60;
          scrollBy(0, direction);
          if (now - start < 3000) requestAnimationFrame(step);
          else resolve({ frames: frames.slice(1), seconds: (now - start) / 1000 });
        };
        requestAnimationFrame(step);
      }),
  );
}

// The whole grid passed through the view, a screenful every two frames, from the top to the end.
async function scrollWhole(page) {
  await page.evaluate(async () => {
    scrollTo(0, 0);
    while (innerHeight + scrollY < document.documentElement.scrollHeight - 2) {
      scrollBy(0, innerHeight);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }
  });
  await new Promise((r) => setTimeout(r, 1500));
}

// The program started with its page attached; measure(page, session) runs on it, and the end of
// the program's log is printed when it fails.
async function measured(options, measure) {
  const env = { ...(process.env.BENCH_FLAGS ? { QTWEBENGINE_CHROMIUM_FLAGS: process.env.BENCH_FLAGS } : {}), ...options.env };
  const session = await openSession({ waitForSelector: "[data-testid=card-tile]", ...options, env });
  session.env = env;
  try {
    return await measure(session.page, session);
  } catch (error) {
    console.error(session.program.log().slice(-3000));
    throw error;
  } finally {
    await session.close();
  }
}

async function once(mode) {
  const startedAt = Date.now();
  const env = mode === "whole" ? { ZYRK_WHOLE_CARD_PICTURES: "1" } : {};
  return measured({ prepare: writeDecks, env }, async (page, session) => {
    const result = {};
    const mark = await waitFor(
      () => page.evaluate(() => performance.getEntriesByName("first-tiles")[0]?.startTime + performance.timeOrigin),
      10000,
      "the first tiles",
    );
    result.firstTilesMs = mark - startedAt;
    Object.assign(result, await startSteps(page, startedAt));
    result.coldPicturesMs = await picturesPainted(page, startedAt);
    await new Promise((r) => setTimeout(r, 2000));
    result.memoryFirstMb = groupMemoryMb(session.program.child.pid).pss;

    // A word of the first card's name typed into the empty field narrows the grid; Backspace on
    // the selected query brings every card back.
    const word = await page.evaluate(() => window.hostApi.getCards()[0].name.split(" ")[0]);
    const narrowing = [];
    const widening = [];
    await page.click("[data-testid=search]");
    for (let i = 0; i < 5; i++) {
      narrowing.push(await searchRepaint(page, word));
      await new Promise((r) => setTimeout(r, 600));
      await page.$eval("[data-testid=search]", (e) => e.select());
      widening.push(await searchRepaint(page, "Backspace"));
      await new Promise((r) => setTimeout(r, 1500));
    }
    result.narrowMs = median(narrowing.filter((v) => v !== null));
    result.widenMs = median(widening.filter((v) => v !== null));

    await page.evaluate(() => document.activeElement?.blur());
    const floor = await floorScroll(page);
    result.floorFps = floor.frames.length / floor.seconds;
    const { frames, seconds } = await scroll(page);
    result.fps = frames.length / seconds;
    result.scrollFps = result.fps;
    result.frameP50Ms = quantile(frames, 0.5);
    result.frameP95Ms = quantile(frames, 0.95);
    result.longestFrameMs = Math.max(...frames);
    result.over50Ms = frames.filter((f) => f > 50).length;
    await scrollWhole(page);
    const memory = groupMemoryMb(session.program.child.pid);
    result.memoryMb = memory.rss;
    result.memoryPssMb = memory.pss;
    result.memoryWholeMb = memory.pss;
    // The same once the page has rested for ten seconds.
    await new Promise((r) => setTimeout(r, 10000));
    result.memorySettledMb = groupMemoryMb(session.program.child.pid).pss;
    // What of it is the engine's cache: the renderer told of critical memory pressure drops its
    // decoded pictures, which it otherwise keeps while memory lasts.
    const cdp = await page.target().createCDPSession();
    await cdp.send("Memory.simulatePressureNotification", { level: "critical" });
    await cdp.detach();
    await new Promise((r) => setTimeout(r, 2000));
    result.memoryReleasedMb = groupMemoryMb(session.program.child.pid).pss;

    const times = [];
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => (location.hash = "#/"));
      await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
      await new Promise((r) => setTimeout(r, 1500));
      times.push(await deckListPaint(page, 24));
    }
    result.deckScreenMs = median(times.filter((v) => v !== null));
    const all = [];
    for (let i = 0; i < 3; i++) {
      await page.evaluate(() => (location.hash = "#/"));
      await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
      await new Promise((r) => setTimeout(r, 1500));
      all.push(await deckListAll(page));
    }
    result.deckAllMs = median(all.map((a) => a.all).filter((v) => v !== null));
    Object.assign(result, await deckBuilder(page));
    Object.assign(result, await draftPicks(page));

    // A second start on the same profile: the scaled pictures are cached now.
    await session.browser.disconnect();
    await session.program.stop();
    const warmAt = Date.now();
    session.program = await launch({ display: session.display.display, home: session.home, env: session.env });
    Object.assign(session, await attach(session.program.port));
    result.warmPicturesMs = await picturesPainted(session.page, warmAt);

    result.coldOverWarm = result.coldPicturesMs / result.warmPicturesMs;
    result.scrollOverFloor = result.scrollFps / result.floorFps;
    result.memoryGrowth = result.memoryWholeMb / result.memoryFirstMb;
    result.settledGrowth = result.memorySettledMb / result.memoryFirstMb;
    result.releasedGrowth = result.memoryReleasedMb / result.memoryFirstMb;
    result.deckAllOverScreen = result.deckAllMs / result.deckScreenMs;
    return result;
  });
}

// A fresh start as a new user sees it: pictures of the display 0.5 s and 1 s after the program's
// window appears, written beside the end-to-end screenshots as fresh-start-0.5s.png and
// fresh-start-1s.png.
async function freshStartShots() {
  const display = await startDisplay();
  const home = makeHome();
  try {
    const program = await launch({ display: display.display, home, debug: false });
    await waitFor(() => programWindows(display.display).length > 0, 30000, "the window");
    const shown = Date.now();
    const shots = [];
    for (const [seconds, name] of [[0.5, "fresh-start-0.5s"], [1, "fresh-start-1s"]]) {
      await new Promise((r) => setTimeout(r, shown + seconds * 1000 - Date.now()));
      shots.push(screenshot(display.display, name));
    }
    console.log("fresh start, 0.5 s and 1 s after the window appeared:", shots.join(", "));
    await program.stop();
  } finally {
    display.stop();
    home.remove();
  }
}

const part = process.env.BENCH_PART ?? "all";
if (part === "all" || part === "shots") await freshStartShots();
if (part === "all" || part === "grids") {
  const MODES = (process.env.BENCH_MODES ?? "whole,sized").split(",");
  const results = Object.fromEntries(MODES.map((mode) => [mode, []]));
  for (let i = 0; i < runs; i++) {
    for (const mode of MODES) {
      const result = await once(mode);
      results[mode].push(result);
      console.log(`run ${i + 1} ${mode}:`, Object.entries(result).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", "));
    }
  }
  console.log(`medians of ${runs} runs:  ${MODES.map((m) => m.padStart(10)).join("")}${MODES.length > 1 ? "   sized/whole" : ""}`);
  for (const key of Object.keys(results[MODES.at(-1)][0])) {
    const values = MODES.map((mode) => median(results[mode].map((r) => r[key])));
    const ratio = MODES.length > 1 ? (values[1] / values[0]).toFixed(2).padStart(9) : "";
    console.log(`  ${key.padEnd(16)}${values.map((v) => v.toFixed(1).padStart(10)).join("")} ${ratio}`);
  }
}
if (part === "all" || part === "decks") {
  const results = {};
  for (const count of LONG_LISTS) {
    results[count] = [];
    for (let i = 0; i < runs; i++) {
      const result = await longDeckList(count);
      results[count].push(result);
      console.log(`${count} decks, run ${i + 1}:`, Object.entries(result).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", "));
    }
  }
  console.log(`medians of ${runs} runs:  ${LONG_LISTS.map((n) => `${n} decks`.padStart(12)).join("")}`);
  for (const key of Object.keys(results[LONG_LISTS[0]][0])) {
    const values = LONG_LISTS.map((n) => median(results[n].map((r) => r[key])).toFixed(1).padStart(12));
    console.log(`  ${key.padEnd(16)}${values.join("")}`);
  }
}
