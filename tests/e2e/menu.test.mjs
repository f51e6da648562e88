import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { buildDir, expectedRecordCount, openSession, screenshot, waitFor } from "./harness.mjs";

describe("the application menu", () => {
  let session;
  let dump;

  before(async () => {
    session = await openSession({
      env: (home) => {
        dump = path.join(home.home, "menu.json");
        return {
          ZYRK_TEST_MENU_DUMP: dump,
          ZYRK_TEST_OPEN_FILE: path.join(buildDir, "addons", "addon-sample.zip"),
          ZYRK_TEST_CONFIRM: "1",
        };
      },
      waitForSelector: "[data-testid=card-count]",
    });
  });
  after(() => session?.close());

  const menu = () => JSON.parse(readFileSync(dump, "utf8"));
  // Opens "Приложение" with a click and picks the entry `steps` down with the keyboard.
  const choose = async (steps) => {
    const { display, page } = session;
    await page.evaluate(() => (window.beforeReload = true));
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display.display } });
    xdotool("mousemove", "40", "12", "click", "1");
    await new Promise((r) => setTimeout(r, 400));
    for (let i = 0; i < steps; i++) xdotool("key", "Down");
    xdotool("key", "Return");
  };
  const reloaded = async () => {
    const { page } = session;
    await waitFor(() => page.evaluate(() => !window.beforeReload && !!document.querySelector("[data-testid=card-count]")).catch(() => false),
      20000, "the page to reload");
  };

  test("holds every entry in order", () => {
    assert.deepEqual(menu(), [
      { text: "Настройки…", shortcut: "Ctrl+," },
      { text: "Перезагрузить приложение", shortcut: "" },
      { text: "Открыть DevTools", shortcut: "" },
      { text: "-", shortcut: "" },
      { text: "Указать путь к настройкам", shortcut: "" },
      { text: "Посмотреть резервные копии", shortcut: "" },
      { text: "Сбросить настройки", shortcut: "" },
      { text: "-", shortcut: "" },
      { text: "Режим тестирования", shortcut: "", checked: false },
      { text: "Добавить тестовые данные…", shortcut: "" },
      { text: "-", shortcut: "" },
      { text: "Выход", shortcut: "" },
    ]);
  });

  test("installs the sample addon, whose cards show in testing mode only, and toggles back", async () => {
    const { page } = session;
    await choose(8); // "Добавить тестовые данные…", answered with the sample archive
    await reloaded();
    assert.equal(menu()[10].text, "Удалить: sample");

    await choose(7); // "Режим тестирования"
    await reloaded();
    assert.equal(await page.evaluate(() => window.hostApi.isTesting), true);
    assert.equal(menu()[8].checked, true);
    const records = await page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));
    assert.equal(records, expectedRecordCount() + 5);
    const picture = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open("GET", "/assets/cards/1000/1.jpg");
          xhr.onload = () => resolve(xhr.getResponseHeader("content-type"));
          xhr.onerror = () => resolve("error");
          xhr.send();
        }),
    );
    assert.equal(picture, "image/jpeg");
    screenshot(session.display.display, "menu-testing-mode");

    await choose(7);
    await reloaded();
    assert.equal(await page.evaluate(() => window.hostApi.isTesting), false);
    assert.equal(menu()[8].checked, false);
    assert.equal(await page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent)), expectedRecordCount());

    await choose(9); // "Удалить: sample", confirmed by the test's answer
    await reloaded();
    assert.deepEqual(menu().map((entry) => entry.text).slice(9), ["Добавить тестовые данные…", "-", "Выход"]);
    assert.ok(!existsSync(path.join(session.home.config, "drakvency-next", "addons", "addon-sample.json")));
  });
});
