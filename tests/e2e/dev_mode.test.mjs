import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { buildDir, devCheckout, expectedRecordCount, openSession, screenshot } from "./harness.mjs";

describe("development mode", () => {
  let session;
  let workDir;

  before(async () => {
    session = await openSession({
      prepare: (home) => (workDir = devCheckout(home)),
      cwd: () => workDir,
      env: { ZYRK_DEV_SERVER: "http://127.0.0.1:5173" },
      waitForSelector: "[data-testid=card-count]",
    });
  });

  after(() => session?.close());

  test("reads the cards beside the working folder and registers no link handler", async () => {
    const { page, home } = session;
    const records = await page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent));
    assert.equal(records, expectedRecordCount());
    assert.equal(await page.$eval("[data-testid=dev-mode]", (e) => e.textContent), "Режим разработки");
    assert.ok(!existsSync(path.join(home.data, "applications", "drakvelzyrk.desktop")));
  });
});

describe("a card database that does not parse", () => {
  let session;
  let workDir;

  before(async () => {
    const constants = readFileSync(path.join(buildDir, "resources", "const.json"));
    session = await openSession({
      prepare: (home) => (workDir = devCheckout(home, { "const.json": constants, "data.json": '[{"id": "10001",' })),
      cwd: () => workDir,
      env: { ZYRK_DEV_SERVER: "1" },
      waitForSelector: "h1",
    });
  });

  after(() => session?.close());

  test("replaces the page by the start-up failure notice naming the file", async () => {
    const { page, display } = session;
    const heading = await page.$eval("h1", (e) => e.innerText);
    assert.match(heading, /^Не удалось запустить приложение:\ndata\.json: невалидный JSON/);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(42, 49, 64)");
    screenshot(display.display, "startup-failure");
  });
});
