// The encyclopedia measured in the real program: time to the first tiles, a search repainting
// the grid, scrolling the grid and the memory taken once the whole grid has passed the view;
// then the deck list with 500 decks: from the click on the "Колоды" tab to the painted first
// screenful and to every tile; then the deck builder: from the click on a deck of 40 different
// cards to its painted column, and from a click on a grid tile to the repainted column and
// summary; then a local draft: from a pick's click to the next booster painted. Starts the
// program RUNS times (default 3) on its sample data (and those decks) and prints the medians.
// Each run starts the program twice: with card pictures served whole ("whole") and with grids
// given pictures at tile size ("sized", the default), each on an empty cache; the ratios
// compare the two.
//   node bench/page/bench_page.mjs [RUNS]
// BENCH_FLAGS replaces the browser engine's command-line flags (default "--disable-gpu").
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, openSession, waitFor } from "../../tests/e2e/harness.mjs";

const DECKS = 500;
const cardIds = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => c.id);
function writeDecks(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const decks = Array.from({ length: DECKS }, (_, i) => ({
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

// Milliseconds from the click on the "Колоды" tab to the first frame painted with `count` deck
// tiles (a screenful, or all of them).
async function deckListPaint(page, count) {
  await page.evaluate((count) => {
    window.benchDecks = new Promise((resolve) => {
      let clickAt = 0;
      document.querySelector("nav.tabs a:nth-child(2)").addEventListener("click", () => (clickAt = performance.now()), {
        capture: true,
        once: true,
      });
      const observer = new MutationObserver(() => {
        if (!clickAt || document.querySelectorAll("[data-testid=deck-grid] [data-testid=card-tile]").length < count) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - clickAt)));
      });
      observer.observe(document.body, { childList: true, subtree: true });
      setTimeout(() => resolve(null), 10000);
    });
  }, count);
  await page.click("nav.tabs a:nth-child(2)");
  return page.evaluate(() => window.benchDecks);
}

// Milliseconds from a click to the first frame painted after `done()` holds in the page.
async function paintAfterClick(page, selector, done, ...args) {
  await page.evaluate(
    (selector, done, args) => {
      const check = new Function("...args", `return (${done})(...args);`);
      window.benchPaint = new Promise((resolve) => {
        let clickAt = 0;
        document.querySelector(selector).addEventListener("click", () => (clickAt = performance.now()), { capture: true, once: true });
        const observer = new MutationObserver(() => {
          if (!clickAt || !check(...args)) return;
          observer.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - clickAt)));
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        setTimeout(() => resolve(null), 10000);
      });
    },
    selector,
    done.toString(),
    args,
  );
  await page.click(selector);
  return page.evaluate(() => window.benchPaint);
}

// The deck builder: opening the 40-card deck from the deck list (five times), then 50 clicks
// on a grid tile, each to the repainted count of the summary.
async function deckBuilder(page) {
  const opening = [];
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => (location.hash = "#/app/decks"));
    await page.waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]");
    await new Promise((r) => setTimeout(r, 800));
    opening.push(
      await paintAfterClick(page, "[data-testid=deck-grid] [data-testid=card-tile]", () =>
        document.querySelectorAll("[data-testid=main-lines] [data-testid=deck-line]").length >= 40,
      ),
    );
  }
  await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
  await new Promise((r) => setTimeout(r, 1500));
  const clicks = [];
  for (let i = 0; i < 50; i++) {
    const before = await page.$eval("[data-testid=main-count]", (e) => e.textContent);
    clicks.push(
      await paintAfterClick(
        page,
        "[data-testid=card-grid] [data-testid=card-tile]",
        (before) => document.querySelector("[data-testid=main-count]")?.textContent !== before,
        before,
      ),
    );
    await new Promise((r) => setTimeout(r, 100));
  }
  return { builderOpenMs: median(opening.filter((v) => v !== null)), tileClickMs: median(clicks.filter((v) => v !== null)) };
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

async function once(mode) {
  const startedAt = Date.now();
  const session = await openSession({
    prepare: writeDecks,
    waitForSelector: "[data-testid=card-tile]",
    env: {
      ...(process.env.BENCH_FLAGS ? { QTWEBENGINE_CHROMIUM_FLAGS: process.env.BENCH_FLAGS } : {}),
      ...(mode === "whole" ? { ZYRK_WHOLE_CARD_PICTURES: "1" } : {}),
    },
  });
  try {
    const page = session.page;
    const result = {};
    const mark = await waitFor(
      () => page.evaluate(() => performance.getEntriesByName("first-tiles")[0]?.startTime + performance.timeOrigin),
      10000,
      "the first tiles",
    );
    result.firstTilesMs = mark - startedAt;
    await new Promise((r) => setTimeout(r, 2000));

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
    const { frames, seconds } = await scroll(page);
    result.fps = frames.length / seconds;
    result.frameP50Ms = quantile(frames, 0.5);
    result.frameP95Ms = quantile(frames, 0.95);
    result.longestFrameMs = Math.max(...frames);
    result.over50Ms = frames.filter((f) => f > 50).length;
    await scrollWhole(page);
    const memory = groupMemoryMb(session.program.child.pid);
    result.memoryMb = memory.rss;
    result.memoryPssMb = memory.pss;

    for (const [key, count] of [["deckScreenMs", 24], ["deckAllMs", DECKS]]) {
      const times = [];
      for (let i = 0; i < 5; i++) {
        await page.evaluate(() => (location.hash = "#/"));
        await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]");
        await new Promise((r) => setTimeout(r, 1500));
        times.push(await deckListPaint(page, count));
      }
      result[key] = median(times.filter((v) => v !== null));
    }
    Object.assign(result, await deckBuilder(page));
    Object.assign(result, await draftPicks(page));
    return result;
  } catch (error) {
    console.error(session.program.log().slice(-3000));
    throw error;
  } finally {
    await session.close();
  }
}

const MODES = ["whole", "sized"];
const results = { whole: [], sized: [] };
for (let i = 0; i < runs; i++) {
  for (const mode of MODES) {
    const result = await once(mode);
    results[mode].push(result);
    console.log(`run ${i + 1} ${mode}:`, Object.entries(result).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", "));
  }
}
console.log(`medians of ${runs} runs:        whole      sized   sized/whole`);
for (const key of Object.keys(results.sized[0])) {
  const [whole, sized] = MODES.map((mode) => median(results[mode].map((r) => r[key])));
  console.log(`  ${key.padEnd(16)} ${whole.toFixed(1).padStart(9)} ${sized.toFixed(1).padStart(10)} ${(sized / whole).toFixed(2).padStart(9)}`);
}
