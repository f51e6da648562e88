import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { attach, launch, makeHome, programWindows, startDisplay, waitFor, waitForExit } from "./harness.mjs";

describe("single instance", () => {
  let display, home;

  before(async () => {
    display = await startDisplay();
    home = makeHome();
  });

  after(() => {
    display?.stop();
    home?.remove();
  });

  test("a start after the running program crashed becomes the running program", async () => {
    const first = await launch({ display: display.display, home });
    const { browser } = await attach(first.port);
    await browser.disconnect();
    await first.stop(); // killed outright: lock file and socket stay behind

    const second = await launch({ display: display.display, home, args: ["drakvelzyrk://deck?after-crash"] });
    try {
      const { browser: again, page } = await attach(second.port);
      await page.waitForSelector("[data-testid=card-count]", { timeout: 30000 });
      assert.deepEqual(await page.evaluate(() => window.zyrkDeepLinks), ["drakvelzyrk://deck?after-crash"]);
      await waitFor(() => programWindows(display.display).length === 1, 10000, "one window");
      await again.disconnect();
    } finally {
      await second.stop();
    }
  });

  test("a second start without arguments only brings the window forward", async () => {
    const first = await launch({ display: display.display, home });
    try {
      const { browser, page } = await attach(first.port);
      await page.waitForSelector("[data-testid=card-count]", { timeout: 30000 });
      const second = await launch({ display: display.display, home, debug: false });
      assert.equal(await waitForExit(second.child, 20000), 0);
      assert.deepEqual(await page.evaluate(() => window.zyrkDeepLinks), []);
      assert.equal(programWindows(display.display).length, 1);
      await browser.disconnect();
    } finally {
      await first.stop();
    }
  });
});
