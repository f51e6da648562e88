// "Перезагрузить приложение" while the host is still answering the page's calls: the new page
// never takes an answer meant for the page before it, and shows the program as it stands.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { expectedRecordCount, openSession, waitFor } from "./harness.mjs";

describe("reloading the page while calls are answered", () => {
  let session;
  const errors = [];
  const watch = () => {
    session.page.on("pageerror", (error) => errors.push(error.message));
    session.page.on("console", (message) => {
      if (message.type() === "error" && /Uncaught|execCallbacks/.test(message.text())) errors.push(message.text());
    });
  };

  before(async () => {
    // The cards take a while to load, as a large database does: calls of a page that goes meanwhile
    // are answered while the next page starts.
    session = await openSession({ env: { ZYRK_TEST_CARDS_DELAY_MS: "1500" }, waitForSelector: "[data-testid=card-count]" });
    watch();
  });
  after(() => session?.close());

  // "Приложение", then the entry `steps` down, with the mouse and the keyboard.
  const menu = (steps) => {
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: session.display.display } });
    xdotool("mousemove", "40", "12", "click", "1");
    xdotool("sleep", "0.4", ...Array(steps).fill(["key", "Down"]).flat(), "key", "Return");
  };
  const RELOAD = 2; // "Перезагрузить приложение"
  const TESTING = 7; // "Режим тестирования": the cards are loaded anew, then the page
  const fresh = () => session.page.evaluate(() => !window.oldPage && !!document.querySelector("[data-testid=card-count] strong")).catch(() => false);

  test("reloads that come while the page before is still starting, or still waits for answers, end in a working page", async () => {
    const { page } = session;
    // Testing mode on and off twice, and plain reloads between: each comes as soon as the page
    // before it exists, while its first calls wait for the cards being loaded anew.
    for (const entry of [TESTING, RELOAD, TESTING, RELOAD, TESTING, TESTING]) {
      await page
        .evaluate(() => {
          window.oldPage = true;
          // A busy screen: calls out when the page goes.
          for (let i = 0; i < 200; i++) window.hostCall?.("Filters.Shown", "collection_options").catch(() => {});
        })
        .catch(() => {});
      menu(entry);
      await waitFor(() => page.evaluate(() => !window.oldPage).catch(() => false), 20000, "the page to reload");
    }
    await waitFor(fresh, 30000, "the last page to start");
    assert.equal(await page.evaluate(() => window.hostApi.isTesting), false);
    assert.equal(await page.$eval("[data-testid=card-count] strong", (e) => Number(e.textContent)), expectedRecordCount());
    // The page's own calls are answered with their own results.
    const room = await page.evaluate(() => window.hostCall("Room.View"));
    assert.equal(room.active, false);
    assert.ok(Array.isArray(room.roster));
    const server = await page.evaluate(() => window.hostCall("Room.Server"));
    assert.ok(server.server === "internet" || server.server === "local");
    const log = session.program.log();
    assert.ok(!/execCallbacks|Uncaught/.test(log), log.split("\n").filter((l) => /execCallbacks|Uncaught/.test(l)).join("\n"));
    assert.deepEqual(errors, []);
  });
});
