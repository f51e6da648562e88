import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, symlinkSync } from "node:fs";
import path from "node:path";
import { attach, buildDir, expectedRecordCount, launch, makeHome, startDisplay } from "./harness.mjs";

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
