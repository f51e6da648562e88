// The program restarting itself while card pictures are being scaled for the grid: a fast scroll
// with the wheel over an emptied picture cache, then "Сбросить настройки" in the settings popup.
// The program that quits must end cleanly (exit code 0) and the new one must show its grid.
// ZYRK_RESTARTS sets how many times (default 3).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, renameSync, rmSync } from "node:fs";
import path from "node:path";
import { attach, killProgramsOf, launch, makeHome, programsOf, programWindows, startDisplay, waitFor, waitForExit } from "./harness.mjs";

const RESTARTS = Number(process.env.ZYRK_RESTARTS ?? 3);

describe("a restart with pictures being scaled", () => {
  let display;
  let home;
  before(async () => {
    display = await startDisplay();
    home = makeHome();
  });
  after(() => {
    killProgramsOf(home);
    display?.stop();
    home?.remove();
  });

  test(`ends cleanly and starts again, ${RESTARTS} times`, async () => {
    const cache = path.join(home.home, "cache");
    for (let round = 1; round <= RESTARTS; ++round) {
      const program = await launch({ display: display.display, home, env: { ZYRK_TEST_CONFIRM: "1" } });
      const { browser, page } = await attach(program.port).catch((error) => {
        throw new Error(`round ${round}: ${error.message}\n${program.log().slice(-3000)}`);
      });
      try {
        await page.waitForSelector("[data-testid=card-grid] [data-testid=card-tile]", { timeout: 30000 });
        // Every picture has to be scaled anew: the cache is moved away (the program may be
        // writing into it at this moment) and removed.
        if (existsSync(cache)) {
          renameSync(cache, `${cache}-${round}`);
          rmSync(`${cache}-${round}`, { recursive: true, force: true, maxRetries: 5 });
        }
        // The grid keeps scrolling up and down, so pictures are asked for until the very end.
        await page.evaluate(() => {
          let step = 400;
          const scroll = () => {
            if (innerHeight + scrollY >= document.documentElement.scrollHeight - 2 || scrollY <= 0) step = -step;
            scrollBy(0, step);
            requestAnimationFrame(scroll);
          };
          scrollBy(0, 1);
          requestAnimationFrame(scroll);
        });
        await waitFor(
          () =>
            page.$$eval("[data-testid=card-grid] canvas", (pictures) =>
              pictures.some((p) => p.dataset.src?.includes("?w=") && !p.hasAttribute("data-drawn")),
            ),
          10000,
          "pictures being scaled",
        );

        await page.click("[data-testid=menu-button]");
        for (const entry of await page.$$("[data-testid=main-menu] button")) {
          if ((await entry.evaluate((e) => e.textContent)) !== "Настройки") continue;
          await entry.click();
          break;
        }
        await page.waitForSelector("[data-testid=settings]", { timeout: 15000 });
        for (const button of await page.$$("[data-testid=settings] button")) {
          if ((await button.evaluate((e) => e.textContent)) !== "Сбросить настройки") continue;
          await button.click(); // the question is answered by the test: "Да, сбросить"
          break;
        }
        const code = await waitForExit(program.child, 20000).catch((e) => `${e.message}`);
        assert.equal(code, 0, `round ${round}: the program ended with ${code}\n${program.log().slice(-4000)}`);
        assert.ok(existsSync(cache), "pictures were scaled into the cache");
      } finally {
        await Promise.resolve(browser.disconnect()).catch(() => {});
      }
      // The new program opens its window; then it is stopped for the next round.
      await waitFor(() => programsOf(home).some((pid) => pid !== program.child.pid), 15000, "the new program");
      await waitFor(() => programWindows(display.display).length > 0, 30000, "the new program's window");
      killProgramsOf(home);
      await waitFor(() => programsOf(home).length === 0, 10000, "the new program gone");
    }
  });
});
