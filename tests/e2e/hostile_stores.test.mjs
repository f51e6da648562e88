// The program started on store files a careless or hostile hand has written: it keeps running
// (the failure page is an answer), and a store it could not fully read is never written back.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, screenshot } from "./harness.mjs";

const current = { migrations: { version: "8.4.6" } };
const deep = (levels) => "[".repeat(levels) + "]".repeat(levels);
const settings = (groups) => JSON.stringify({ settings: { settings_path: null, ...groups }, __internal__: current });
const decks = (list, internal) =>
  JSON.stringify({ decks: { decks: list, tags: [] }, ...(internal ? { __internal__: internal } : {}) });
const deck = (name) => ({ id: name, name, cards: ["10001"], side: [], date: 1, tags: [] });

const cases = [
  {
    name: "settings nested 100,000 levels deep",
    files: { "user_settings.json": `{"settings":${deep(100000)}}` },
    failure: /user_settings\.json: слишком глубокая вложенность JSON/,
  },
  {
    name: "a collection nested 100,000 levels deep",
    files: { "user_settings.json": settings({}), "user_cards.json": `{"cards":{"10001":${deep(100000)}}}` },
    failure: /user_cards\.json: слишком глубокая вложенность JSON/,
  },
  {
    name: "decks written by a newer version",
    files: { "user_settings.json": settings({}), "user_decks.json": decks([deck("Огонь")], { migrations: { version: "99.0.0" } }) },
    failure: /user_decks\.json записан более новой версией программы \(99\.0\.0\)/,
  },
  {
    name: "an old decks store with a deck name of 200,000 characters",
    files: {
      "user_settings.json": settings({}),
      "user_decks.json": decks([{ name: "Драфт " + "x".repeat(200000) + " от 05-03-2021", cards: [] }], { migrations: { version: "0.5.0" } }),
    },
    decks: 1,
  },
  {
    name: "decks without their version block",
    files: { "user_settings.json": settings({}), "user_decks.json": decks([deck("Огонь"), deck("Лёд")]) },
    decks: 2,
  },
  {
    name: "settings groups of the wrong type",
    files: {
      "user_settings.json": settings({
        collection_options: 5,
        draft_options: "черновик",
        deal_options: [1, 2],
        other_options: { screenshot_size: "крупно", screenshot_quality: {} },
      }),
    },
    decks: 0,
    kept: { "user_settings.json": (text) => JSON.parse(text).settings.collection_options === 5 },
  },
];

describe("a start on hostile store files", () => {
  for (const c of cases) {
    test(c.name, async () => {
      const session = await openSession({
        prepare: (home) => {
          const folder = path.join(home.config, "drakvency-next");
          mkdirSync(folder, { recursive: true });
          for (const [name, text] of Object.entries(c.files)) writeFileSync(path.join(folder, name), text);
        },
        waitForSelector: c.failure ? "h1" : "[data-testid=deck-count]",
      });
      try {
        const { page, home } = session;
        const folder = path.join(home.config, "drakvency-next");
        const read = (name) => readFileSync(path.join(folder, name), "utf8");
        if (c.failure) {
          const heading = await page.$eval("h1", (e) => e.innerText);
          assert.match(heading, /^Не удалось запустить приложение:/);
          assert.match(heading, c.failure);
          // Nothing it could not read was written back.
          for (const [name, text] of Object.entries(c.files)) assert.equal(read(name), text, name);
        } else {
          assert.equal(await page.$eval("[data-testid=deck-count] strong", (e) => e.textContent), String(c.decks));
          if (c.decks) assert.equal(JSON.parse(read("user_decks.json")).decks.decks.length, c.decks);
          for (const [name, check] of Object.entries(c.kept ?? {})) assert.ok(check(read(name)), name);
        }
        // The program still answers.
        assert.equal(await page.evaluate(() => 1 + 1), 2);
        assert.equal(session.program.child.exitCode, null);
        screenshot(session.display.display, "hostile-store-" + cases.indexOf(c));
      } finally {
        await session.close();
      }
    });
  }
});
