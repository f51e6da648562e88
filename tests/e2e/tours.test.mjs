// The guided tours, started from the main menu's "Короткая справка" on each screen and walked
// by mouse and keys: every step's title, the element it highlights (or the centred popover when
// the screen has none), "Назад", and the ways to close a tour early.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { openSession, screenshotDir, waitFor } from "./harness.mjs";

const deck = { id: "deck-id-0", name: "Отряд", date: 1, tags: [], side: [], cards: Array.from({ length: 12 }, (_, i) => String(10001 + i)) };

// Each tour: the step titles and the element each highlights; null for a centred popover.
const TOURS = {
  encyclopedia: [
    ["Добро пожаловать!", null],
    ["Поиск", "[data-testid=search]"],
    ["Сортировка", ".orders"],
    ["Фильтры", ".flags"],
    ["Ещё фильтры", ".sections"],
    ["Отображение", "[data-testid=section-display]"],
    ["Карты", "[data-testid=card-grid] [data-testid=card-tile]"],
    ["Избранное", "[data-testid=card-grid] [data-testid=card-tile]"],
    ["Импорт и экспорт", "[data-testid=menu-button]"],
    ["Статистики", "[data-testid=stats-button]"],
    ["Удачи!", null],
  ],
  deckbuilder: [
    ["Редактирование колоды", "[data-testid=deck-name]"],
    ["Добавление карт", "[data-testid=card-grid]"],
    ["Удаление карт", "[data-testid=deck-column] .column"],
    ["Сортировка списка", "[data-testid=deck-order]"],
    ["Экспорт колоды", "[data-testid=deck-column] .buttons"],
    ["Статистика", "[data-testid=deck-summary]"],
    ["Раздача", "[data-testid=deal-deck]"],
    ["Подробно", "[data-testid=detailed-toggle]"],
    ["Внимание!", null],
  ],
  decks: [
    ["Редактор колод!", "header .tabs a[href^='#/app/deck']"],
    ["Добавление и импорт", "[data-testid=new-deck]"],
    ["Поиск и фильтры", "[data-testid=deck-panel]"],
    ["Теги и быстрые действия", "[data-testid=deck-grid]"],
  ],
  draft: [
    ["Лимитед!", "header .tabs a[href='#/app/draft']"],
    ["Можно и силед", ".driver-tournir-type"],
    ["Режимы", ".driver-train-mode"],
    ["Онлайн", ".driver-online"],
    ["Боты", ".driver-tournir-model"],
    ["Перерывы", null],
    ["Начать и закончить", null],
    ["Колоды", null],
  ],
  // The deal table lists no decks: that step stands at the centre.
  deal: [
    ["Воу, подбор отряда!", "[data-testid=deal-anew]"],
    ["Колоды", null],
    ["Поле", "[data-testid=deal-field]"],
    ["Управление", "[data-testid=deal-column]"],
    ["До новых встреч...", null],
  ],
};

describe("the guided tours", () => {
  let session;
  const page = () => session.page;
  const popover = () => page().$(".driver-popover");
  const title = () => page().$eval(".driver-popover-title", (e) => e.textContent).catch(() => null);
  // Which element is lit: the matcher it answers to, "centre" for the centred popover.
  const lit = (matcher) =>
    page().evaluate((matcher) => {
      const element = document.querySelector(".driver-active-element");
      if (!element) return "nothing";
      if (element.id === "driver-dummy-element") return "centre";
      return matcher && element.matches(matcher) ? "match" : element.outerHTML.slice(0, 120);
    }, matcher);
  const menuEntry = async (label) => {
    const narrow = !!(await page().$("nav.bottom-bar"));
    if (narrow) {
      for (const button of await page().$$("nav.bottom-bar button")) {
        if ((await button.evaluate((e) => e.textContent)) === "Меню") await button.click();
      }
    } else await page().click("[data-testid=menu-button]");
    await page().waitForSelector("[data-testid=main-menu]");
    for (const entry of await page().$$("[data-testid=main-menu] button")) {
      if ((await entry.evaluate((e) => e.textContent)) === label) return entry.click();
    }
    throw new Error(`no menu entry ${label}`);
  };
  const startTour = async () => {
    await menuEntry("Короткая справка");
    await page().waitForSelector(".driver-popover", { timeout: 15000 });
  };
  const atStep = async (steps, index) => {
    const [expected, matcher] = steps[index];
    await waitFor(async () => (await title()) === expected, 10000, `step ${index + 1} "${expected}"`);
    // The highlight settles once the element has scrolled into view.
    await waitFor(async () => (await lit(matcher)) === (matcher ? "match" : "centre"), 10000, `the highlight of "${expected}"`);
  };
  // The stage glides to the next element and the popover fades in: a picture waits for both.
  const settled = async () => {
    let last = "";
    await waitFor(
      async () => {
        const now = await page().evaluate(() => {
          const popover = document.querySelector(".driver-popover");
          const stage = document.querySelector(".driver-overlay path")?.getAttribute("d") ?? "";
          return popover ? `${getComputedStyle(popover).opacity} ${JSON.stringify(popover.getBoundingClientRect())} ${stage}` : "";
        });
        const still = now !== "" && now === last && now.startsWith("1 ");
        last = now;
        return still;
      },
      10000,
      "the tour's step to settle",
    );
  };
  const shot = async (name) => {
    await settled();
    await page().screenshot({ path: path.join(screenshotDir, `tour-${name}.png`) });
  };
  const closed = () => waitFor(async () => !(await popover()), 10000, "the tour closed");
  // Walks the tour by mouse to "Завершить", with a screenshot at one step.
  const walk = async (name, shotAt) => {
    const steps = TOURS[name];
    await startTour();
    for (let i = 0; i < steps.length; ++i) {
      await atStep(steps, i);
      if (i === shotAt) await shot(name);
      const next = await page().$eval(".driver-popover-next-btn", (e) => e.textContent);
      assert.equal(next, i === steps.length - 1 ? "Завершить" : "Далее");
      await page().click(".driver-popover-next-btn");
    }
    await closed();
  };
  const openDeck = async () => {
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]", { timeout: 15000 });
    await page().click("[data-testid=deck-grid] [data-testid=card-tile]");
    await page().waitForSelector("[data-testid=deal-deck]", { timeout: 15000 });
  };

  before(async () => {
    session = await openSession({
      prepare: (home) => {
        const folder = path.join(home.config, "drakvency-next");
        mkdirSync(folder, { recursive: true });
        const internal = { migrations: { version: "8.4.6" } };
        writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks: [deck], tags: [] }, __internal__: internal }));
      },
      waitForSelector: "[data-testid=card-tile]",
    });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("the encyclopedia's tour walks its eleven steps, goes back and closes with the cross", async () => {
    await walk("encyclopedia", 1);
    // "Назад" returns a step; the cross ends the tour where it stands.
    await startTour();
    await atStep(TOURS.encyclopedia, 0);
    await page().click(".driver-popover-next-btn");
    await atStep(TOURS.encyclopedia, 1);
    await page().click(".driver-popover-prev-btn");
    await atStep(TOURS.encyclopedia, 0);
    await page().click(".driver-popover-close-btn");
    await closed();
  });

  test("in a narrow window the tour reaches its end: the steps of the hidden panel stand at the centre", async () => {
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    try {
      await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
      // The filter panel and the header's buttons are not shown in a narrow window.
      const narrow = TOURS.encyclopedia.map(([title, matcher], i) => [title, [0, 6, 7, 10].includes(i) ? matcher : null]);
      await startTour();
      for (let i = 0; i < narrow.length; ++i) {
        await atStep(narrow, i);
        if (i === 6) await shot("encyclopedia-narrow");
        await page().click(".driver-popover-next-btn");
      }
      await closed();
    } finally {
      await cdp.send("Emulation.clearDeviceMetricsOverride");
    }
    await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout");
  });

  test("the deck list's tour; Escape and a click on the dimmed page close it and the screen stays", async () => {
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]", { timeout: 15000 });
    await walk("decks", 1);

    await startTour();
    await page().keyboard.press("ArrowRight");
    await atStep(TOURS.decks, 1);
    await page().keyboard.press("Escape");
    await closed();
    await startTour();
    await atStep(TOURS.decks, 0);
    await page().mouse.click(5, 400); // the overlay over the left edge
    await closed();
    assert.equal(await page().evaluate(() => location.hash), "#/app/decks");
    assert.ok(await page().$("[data-testid=deck-panel]"), "the filter panel is still open");
  });

  test("the deck builder's tour", async () => {
    await openDeck();
    await walk("deckbuilder", 2);
  });

  test("the deal table's tour by the arrow keys; Escape ends the tour, not the table", async () => {
    await openDeck();
    await page().click("[data-testid=deal-deck]");
    await page().waitForSelector("[data-testid=deal-field]", { timeout: 15000 });
    const steps = TOURS.deal;
    await startTour();
    for (let i = 0; i < steps.length - 1; ++i) {
      await atStep(steps, i);
      if (i === 2) await shot("deal");
      await page().keyboard.press("ArrowRight");
    }
    await atStep(steps, steps.length - 1);
    assert.equal(await page().$eval(".driver-popover-next-btn", (e) => e.textContent), "Завершить");
    await page().keyboard.press("ArrowRight"); // the arrow past the last step ends the tour too
    await closed();

    await startTour();
    await page().keyboard.press("ArrowRight");
    await atStep(steps, 1);
    await page().keyboard.press("ArrowLeft");
    await atStep(steps, 0);
    await page().keyboard.press("Escape");
    await closed();
    assert.equal(await page().evaluate(() => location.hash), "#/app/deal");
  });

  test("the limited screen's tour; leaving the screen ends it", async () => {
    await page().evaluate(() => (location.hash = "#/app/draft"));
    await page().waitForSelector(".driver-tournir-model", { timeout: 15000 });
    await walk("draft", 2);

    // A tour belongs to its screen: a route change mid-tour takes it away.
    await startTour();
    await atStep(TOURS.draft, 0);
    await page().evaluate(() => (location.hash = "#/")); // a deep route change, as from a link
    await closed();
    await page().waitForSelector("[data-testid=card-tile]", { timeout: 15000 });
  });
});
