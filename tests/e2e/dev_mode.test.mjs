import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { attach, buildDir, expectedRecordCount, launch, makeHome, screenshot, startDisplay } from "./harness.mjs";

describe("development mode", () => {
  let display, home, program, browser, page;

  before(async () => {
    display = await startDisplay();
    home = makeHome();
    // The development layout reads the card database from the working folder's parent.
    const checkout = path.join(home.home, "checkout");
    mkdirSync(path.join(checkout, "frontend"), { recursive: true });
    symlinkSync(path.join(buildDir, "resources"), path.join(checkout, "resources"));
    program = await launch({
      display: display.display,
      home,
      cwd: path.join(checkout, "frontend"),
      env: { ZYRK_DEV_SERVER: "http://127.0.0.1:5173" },
    });
    ({ browser, page } = await attach(program.port));
    await page.waitForSelector("[data-testid=card-count]", { timeout: 30000 });
  });

  after(async () => {
    await browser?.disconnect();
    program?.stop();
    display?.stop();
    home?.remove();
  });

  test("reads the cards beside the working folder and registers no link handler", async () => {
    const records = await page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));
    assert.equal(records, expectedRecordCount());
    assert.equal(await page.$eval("[data-testid=dev-mode]", (e) => e.textContent), "Режим разработки");
    assert.ok(!existsSync(path.join(home.data, "applications", "drakvelzyrk.desktop")));
  });
});

describe("a card database that does not parse", () => {
  let display, home, program, browser, page;

  before(async () => {
    display = await startDisplay();
    home = makeHome();
    const checkout = path.join(home.home, "checkout");
    mkdirSync(path.join(checkout, "frontend"), { recursive: true });
    mkdirSync(path.join(checkout, "resources"));
    cpSync(path.join(buildDir, "resources", "const.json"), path.join(checkout, "resources", "const.json"));
    writeFileSync(path.join(checkout, "resources", "data.json"), '[{"id": "10001",');
    program = await launch({
      display: display.display,
      home,
      cwd: path.join(checkout, "frontend"),
      env: { ZYRK_DEV_SERVER: "1" },
    });
    ({ browser, page } = await attach(program.port));
  });

  after(async () => {
    await browser?.disconnect();
    program?.stop();
    display?.stop();
    home?.remove();
  });

  test("replaces the page by the start-up failure notice naming the file", async () => {
    await page.waitForSelector("h1", { timeout: 30000 });
    const heading = await page.$eval("h1", (e) => e.innerText);
    assert.match(heading, /^Не удалось запустить приложение:\ndata\.json: невалидный JSON/);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(42, 49, 64)");
    screenshot(display.display, "startup-failure");
  });
});
