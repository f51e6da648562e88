// The settings popup driven by mouse and keys: opened by the host menu's shortcut and the main
// menu, its options written to the settings (the encyclopedia's extra filters follow), and a
// test addon installed, shown in testing mode and removed.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { buildDir, expectedRecordCount, openSession, screenshotDir, waitFor } from "./harness.mjs";

describe("the settings popup", () => {
  let session;
  const page = () => session.page;
  const other = () => page().evaluate(() => window.hostApi.getData("settings").other_options); // reads the store
  const popup = () => page().$("[data-testid=settings]");
  const sections = () => page().$$eval("[data-testid=filter-panel] details summary", (s) => s.map((e) => e.textContent.trim()));
  const openFromMenu = async () => {
    await page().click("[data-testid=menu-button]");
    for (const entry of await page().$$("[data-testid=main-menu] button")) {
      if ((await entry.evaluate((e) => e.textContent)) === "Настройки") await entry.click();
    }
    await page().waitForSelector("[data-testid=settings]", { timeout: 15000 });
  };
  const closed = () => waitFor(async () => !(await popup()), 5000, "the popup closed");

  before(async () => {
    session = await openSession({
      env: {
        ZYRK_TEST_OPEN_FILE: path.join(buildDir, "addons", "addon-sample.zip"),
        ZYRK_TEST_CONFIRM: "1",
      },
      waitForSelector: "[data-testid=card-count]",
    });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(() => session?.close());

  test("the shortcut and the menu open it; each box writes its option and the extra filters follow", async () => {
    // The host menu's shortcut, pressed on the window.
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: session.display.display } });
    xdotool("mousemove", "900", "22", "click", "1"); // the header: focuses the window, opens nothing
    xdotool("key", "ctrl+comma");
    await page().waitForSelector("[data-testid=settings]", { timeout: 15000 });
    await page().screenshot({ path: path.join(screenshotDir, "settings.png") });
    await page().keyboard.press("Escape");
    await closed();

    const before = await sections();
    assert.ok(!before.includes("Стоимость"));
    await openFromMenu();
    assert.match(await page().$eval("[data-testid=stores-dir]", (e) => e.textContent), /drakvency-next/);
    await page().click("input[data-option=collection_all_filters]");
    await waitFor(async () => (await other()).collection_all_filters === true, 5000, "the option written");
    // Quality 98 shows unchecked; checked 100, unchecked 95.
    assert.equal(await page().$eval("input[data-option=screenshot_quality]", (e) => e.checked), false);
    await page().click("input[data-option=screenshot_quality]");
    await waitFor(async () => (await other()).screenshot_quality === 100, 5000, "quality 100");
    await page().click("input[data-option=screenshot_quality]");
    await waitFor(async () => (await other()).screenshot_quality === 95, 5000, "quality 95");
    // The keyboard: Space on the focused box.
    await page().focus("input[data-option=screenshot_size]");
    await page().keyboard.press("Space");
    await waitFor(async () => (await other()).screenshot_size === 2, 5000, "scale 2");

    await page().click("[data-testid=settings] .close");
    await closed();
    await waitFor(async () => (await sections()).includes("Стоимость"), 5000, "the extra filters");
    assert.ok((await sections()).length > before.length);
  });

  test("the mouse's back button closes the popup and keeps the screen", async () => {
    await page().evaluate(() => (location.hash = "#/app/decks"));
    await page().waitForSelector("[data-testid=deck-grid]", { timeout: 15000 });
    await openFromMenu();
    // Over the popup itself: a click on the backdrop would close it on its own.
    const box = await (await popup()).boundingBox();
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: session.display.display } });
    xdotool("mousemove", String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + 40)), "click", "8");
    await closed();
    assert.equal(await page().evaluate(() => location.hash), "#/app/decks");
    assert.ok(await page().$("[data-testid=deck-grid]"), "the deck list stays");
    await page().evaluate(() => (location.hash = "#/"));
    await page().waitForSelector("[data-testid=card-tile]", { timeout: 15000 });
  });

  test("a test addon is installed, shown in testing mode and removed after the question", async () => {
    const marker = () => page().evaluate(() => (window.beforeReload = true));
    const reloaded = () =>
      waitFor(
        () => page().evaluate(() => !window.beforeReload && !!document.querySelector("[data-testid=card-count]")).catch(() => false),
        20000,
        "the page to reload",
      );
    const addons = () => page().$$eval("[data-testid=addons] li span", (s) => s.map((e) => e.textContent)).catch(() => []);
    const count = () => page().$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));

    await openFromMenu();
    await marker();
    await page().click("[data-testid=install-addon]"); // the open dialog answers with the sample archive
    await waitFor(async () => (await addons()).join() === "sample", 10000, "the addon listed");
    assert.equal(await page().evaluate(() => window.beforeReload), true, "testing mode is off: no reload");

    await page().click("[data-testid=testing-mode]");
    await reloaded();
    assert.equal(await count(), expectedRecordCount() + 5);
    await openFromMenu();
    assert.match(await page().$eval("[data-testid=settings]", (e) => e.innerText), /Режим тестирования\s*\(включён\)/);

    await marker();
    const remove = await page().$("[data-testid=addons] .remove");
    await remove.click(); // "Да, удалить", answered by the test
    await reloaded(); // testing mode is on: the page reloads without the addon's cards
    assert.equal(await count(), expectedRecordCount());
    await openFromMenu();
    assert.deepEqual(await addons(), []);
    await page().click("[data-testid=testing-mode]");
    await reloaded();
  });
});
