// What assistive technology meets: axe's default rules over each screen as a person reaches it
// (names of controls, landmarks, text contrast, the viewport), and every popup used by keys
// alone: the focus moves in, Tab stays inside and Escape gives it back to where it came from.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { buildDir, openSession, screenshotDir, waitFor } from "./harness.mjs";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const cards = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8")).map((c) => c.id);
const fill = (n, from = 0) => Array.from({ length: n }, (_, i) => cards[(from + i) % cards.length]);
const palette = ["Избранное", "В работе", "Констрактед", "Драфт", "Силед", "Импорт", "Эксперимент", "Фан", "Архив"];
// Every coloured tag of the sample database appears on some tile: by name, by palette place
// and the black of a tag without a colour.
const decks = [
  { name: "Огненный натиск", tags: ["Констрактед", "Избранное"], cards: fill(30), side: fill(4, 40) },
  { name: "Драфт от 01-12-2026", tags: ["Драфт", "В работе"], cards: fill(40, 11), side: [] },
  { name: "Силед от 02-12-2026", tags: ["Силед"], cards: fill(30, 13), side: [] },
  { name: "Чужая колода", tags: ["Импорт", "Фан"], cards: fill(31, 2), side: [] },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const internal = { migrations: { version: "8.4.6" } };
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks, tags: palette }, __internal__: internal }));
}

describe("accessibility", () => {
  let app;
  const page = () => app.page;
  const hash = () => page().evaluate(() => location.hash);
  const click = async (xpath) => {
    const [found] = await page().$$(`xpath/${xpath}`);
    assert.ok(found, xpath);
    await found.click();
  };
  // No animation running: a popup fading in would be measured half transparent.
  const settled = () =>
    waitFor(() => page().evaluate(() => document.getAnimations().every((a) => a.playState !== "running")), 5000, "animations");

  // axe with its default rules over the whole page; each violation with its first nodes.
  async function violations() {
    await settled();
    if (!(await page().evaluate(() => typeof window.axe === "object"))) await page().evaluate(axeSource);
    return page().evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ["violations"] });
      return result.violations.map((v) => ({
        id: v.id,
        help: v.help,
        nodes: v.nodes.length,
        first: v.nodes.slice(0, 3).map((n) => n.target.join(" ")),
      }));
    });
  }
  const report = (screen, found) =>
    found
      .map((v) => `${screen}: ${v.id} — ${v.help} (${v.nodes} nodes)\n    ${v.first.join("\n    ")}`)
      .join("\n");

  before(async () => {
    app = await openSession({ prepare: writeStores, waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => app?.close());

  // In this order: each screen is reached from the one before, by the clicks a person makes.
  const screens = [
    ["the encyclopedia", async () => page().waitForSelector("[data-testid=card-tile] canvas[data-drawn]")],
    [
      "the deck list with decks",
      async () => {
        await click(".//nav[contains(@class,'tabs')]/a[text()='Колоды']");
        await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile] .tag");
        await page().screenshot({ path: path.join(screenshotDir, "accessibility-deck-tags.png") });
      },
    ],
    [
      "the deck builder with a deck and its statistics",
      async () => {
        await waitFor(async () => {
          if ((await hash()) === "#/app/deckbuilder") return true;
          const tile = await page().$("[data-testid=deck-grid] [data-testid=card-tile]:nth-child(2) img");
          await tile?.click().catch(() => {});
          return false;
        }, 10000, "the deck builder");
        await page().waitForSelector("[data-testid=deck-builder] [data-testid=deck-line]");
        await page().click("[data-testid=stats-button]");
        await page().waitForSelector("[data-testid=statistics] dt");
      },
    ],
    [
      "the deal table",
      async () => {
        await page().click("[data-testid=deal-deck]");
        await page().waitForSelector("[data-testid=deal-screen] [data-testid=hand-lines] [data-testid=deck-line]");
      },
    ],
    [
      "the limited setup",
      async () => {
        await click(".//nav[contains(@class,'tabs')]/a[text()='Лимитед']");
        await page().waitForSelector("[data-testid=limited-setup] [data-testid=setup-start]");
      },
    ],
    [
      "a booster being drafted",
      async () => {
        await page().select("[data-testid=setup-bots]", "3");
        await waitFor(() => page().$eval("[data-testid=setup-start]", (b) => !b.disabled), 5000, "start enabled");
        await page().click("[data-testid=setup-start]");
        await page().waitForSelector("[data-testid=booster] [data-testid=card-tile] img");
      },
    ],
    [
      "the settings popup",
      async () => {
        await page().click("[data-testid=menu-button]");
        await click(".//nav[@data-testid='main-menu']//button[text()='Настройки']");
        await page().waitForSelector("[data-testid=settings] [data-option]");
      },
    ],
  ];
  for (const [screen, open] of screens) {
    test(`${screen}: no violation of axe's default rules`, async () => {
      await open();
      const found = await violations();
      if (found.length) console.log(report(screen, found));
      assert.deepEqual(
        found.map((v) => v.id),
        [],
        report(screen, found),
      );
    });
  }
});

describe("popups by keys alone", () => {
  let app;
  const page = () => app.page;
  const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: app.display.display } });
  const focused = () => page().evaluateHandle(() => document.activeElement);
  const same = (a, b) => page().evaluate((x, y) => x === y, a, b);
  const name = (handle) =>
    handle.evaluate((e) => e.getAttribute("aria-label") || e.getAttribute("data-testid") || e.textContent.trim() || e.tagName);
  // Tab until the focus is on the control of that name (its label or text).
  const tabTo = async (label) => {
    for (let i = 0; i < 60; i++) {
      if ((await name(await focused())) === label) return;
      await page().keyboard.press("Tab");
    }
    assert.fail(`Tab never reached «${label}»`);
  };
  const menuEntry = (label) => async () => {
    await tabTo("Меню");
    await page().keyboard.press("Enter");
    await page().waitForSelector("[data-testid=main-menu]");
    await tabTo(label);
    await page().keyboard.press("Enter");
  };

  before(async () => {
    app = await openSession({ waitForSelector: "[data-testid=card-tile]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => app?.close());

  // The control the focus must come back to: the one focused when the popup opened; from the
  // main menu, whose entry goes away with the menu, the menu's button.
  const cases = [
    {
      popup: "settings, by the window's shortcut",
      dialog: "[data-testid=settings] [role=dialog]",
      opener: "Фильтры",
      open: async () => {
        xdotool("mousemove", "900", "22", "click", "1"); // the header's empty part: gives the window the keys
        await tabTo("Фильтры");
        xdotool("key", "ctrl+comma");
      },
    },
    { popup: "settings, from the main menu", dialog: "[data-testid=settings] [role=dialog]", opener: "Меню", open: menuEntry("Настройки") },
    { popup: "about, from the main menu", dialog: "[data-testid=about] [role=dialog]", opener: "Меню", open: menuEntry("О программе") },
    {
      popup: "the print form, from the main menu",
      dialog: "[data-testid=print-form] [role=dialog]",
      opener: "Меню",
      open: menuEntry("Распечатать деклист"),
    },
  ];
  for (const { popup, dialog, opener, open } of cases) {
    test(`${popup}: the focus moves in, Tab cycles inside, Escape gives it back`, async () => {
      await open();
      const box = await page().waitForSelector(dialog, { timeout: 15000 });
      const inside = async () => box.evaluate((d) => d.contains(document.activeElement));
      await waitFor(inside, 5000, "the focus inside the popup");
      if (popup.startsWith("settings")) await page().waitForSelector("[data-testid=install-addon]"); // its content came
      if (popup === "settings, from the main menu") {
        await page().screenshot({ path: path.join(screenshotDir, "accessibility-settings-focus.png") });
      }

      // Tab from the first control round the whole popup and back to the first.
      const first = await focused();
      const cycle = [first];
      for (;;) {
        await page().keyboard.press("Tab");
        assert.ok(await inside(), `Tab left the popup after «${await name(cycle[cycle.length - 1])}»`);
        const now = await focused();
        if (await same(now, first)) break;
        // A date field takes Tab through its day, month and year before the next control.
        if (!(await same(now, cycle[cycle.length - 1]))) cycle.push(now);
        assert.ok(cycle.length < 40, "Tab never came back to the first control");
      }
      // Every control of the popup is on the way (a radio group counts once, by its chosen one).
      const controls = await box.evaluate(
        (d) =>
          [...d.querySelectorAll("button, input, select, textarea, a[href]")].filter(
            (e) => !e.disabled && e.getClientRects().length > 0 && !(e.type === "radio" && !e.checked),
          ).length,
      );
      assert.equal(cycle.length, controls, "every control once");
      assert.ok(cycle.length >= 2);
      // Shift+Tab from the first lands on the last, and goes on backwards.
      await page().keyboard.down("Shift");
      await page().keyboard.press("Tab");
      assert.ok(await same(await focused(), cycle[cycle.length - 1]), "Shift+Tab from the first is on the last");
      await page().keyboard.press("Tab");
      assert.ok(await same(await focused(), cycle[cycle.length - 2]), "and then on the one before");
      await page().keyboard.up("Shift");

      await page().keyboard.press("Escape");
      await waitFor(async () => !(await page().$(dialog)), 5000, "the popup closed");
      await waitFor(async () => (await name(await focused())) === opener, 5000, `the focus back on «${opener}»`);
    });
  }
});
