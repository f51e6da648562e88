// What the online suites share: a relay on loopback and the few moves every seat makes.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { buildDir } from "../harness.mjs";

export function startRelay() {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(buildDir, "zyrk-relay"), ["--address", "127.0.0.1", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
    child.stdout.on("data", (chunk) => {
      const found = /listening on [\d.]+:(\d+)/.exec(String(chunk));
      if (found) resolve({ child, url: `ws://127.0.0.1:${found[1]}/zyrk-relay` });
    });
    child.on("error", reject);
    setTimeout(() => reject(new Error("the relay did not start")), 10000);
  });
}

// A page's moves: the "Лимитед" tab, a button by its text, a field typed over.
export function seatMoves(page) {
  return {
    openLimited: async (who) => {
      const [tab] = await page(who).$$("xpath/.//nav[contains(@class,'tabs')]/a[text()='Лимитед']");
      await tab.click();
      await page(who).waitForSelector("[data-testid=limited-setup], [data-testid=limited-drafting], [data-testid=limited-building]");
    },
    button: async (who, text) => {
      const found = await page(who).waitForSelector(`xpath/.//button[normalize-space(text())='${text}']`, { timeout: 10000 });
      if (!found) throw new Error(`the button "${text}"`);
      return found;
    },
    typeInto: async (who, selector, text) => {
      await page(who).click(selector, { clickCount: 3 });
      await page(who).keyboard.type(text);
    },
  };
}

// After a whole draft of three people and a bot: each person holds 36 cards, and every card dealt
// went to exactly one seat. Returns the host's options and the people's picks.
export async function assertWholeDraft(options) {
  const host = await options("host");
  const picks = [host.side, ...(await Promise.all(["first", "second"].map(async (who) => (await options(who)).side)))];
  for (const list of picks) assert.equal(list.length, 36);
  const dealt = host.last_boosters.filter(Boolean).flat(2).sort();
  const taken = [...host.side, ...host.their_cards.flat()].sort();
  assert.deepEqual(taken, dealt);
  return { host, picks };
}
