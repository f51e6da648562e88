import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openSession, waitFor } from "./harness.mjs";

// Every method the page's protocol names.
function methodNames() {
  const protocol = readFileSync(
    path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../frontend/src/bridge/protocol.ts"),
    "utf8",
  );
  const list = protocol.slice(protocol.indexOf("export const hostMethodNames"));
  return [...list.slice(0, list.indexOf("];")).matchAll(/"(\w+\.\w+)"/g)].map((match) => match[1]);
}

// Arguments of the wrong type or number for every method: objects where values are expected,
// numbers out of range, more arguments than any method takes.
const hostileArguments = [
  [{ x: 1 }],
  [{ x: 1 }, { x: 1 }],
  [{ x: 1 }, { x: 1 }, { x: 1 }],
  [{ x: 1 }, { x: 1 }, { x: 1 }, { x: 1 }],
  [1e300, 18446744073709551615, -1],
  ["10001", 4294967296, 4294967296, true, false],
];

describe("calls with wrong arguments", () => {
  let session;
  const storeFiles = () => {
    const folder = path.join(session.home.config, "drakvency-next");
    return Object.fromEntries(
      readdirSync(folder)
        .filter((name) => name.endsWith(".json"))
        .map((name) => [name, readFileSync(path.join(folder, name), "utf8")]),
    );
  };

  before(async () => {
    session = await openSession({
      // Any dialog a call might reach is declined or cancelled.
      env: { ZYRK_TEST_CONFIRM: "0", ZYRK_TEST_OPEN_FILE: "", ZYRK_TEST_SAVE_FILE: "", ZYRK_TEST_FOLDER: "" },
      waitForSelector: "[data-testid=card-grid]",
    });
  });
  after(() => session?.close());

  // The calls go to the bridge directly on purpose: wrong argument types are what is tested, and
  // no screen can send them.
  test("are refused one by one; the program keeps answering and no store changes", async () => {
    const { page } = session;
    await waitFor(() => Object.keys(storeFiles()).length >= 4, 10000, "the stores written at start");
    const before = storeFiles();
    // Draft.Replay takes any JSON as its boosters by design.
    const methods = methodNames().filter((name) => name !== "Draft.Replay");
    assert.ok(methods.length > 100);
    const answers = await page.evaluate(
      async (names, argumentLists) => {
        const out = [];
        for (const name of names) {
          for (const args of argumentLists) {
            try {
              await window.hostCall(name, ...args);
              out.push(`${name} ${JSON.stringify(args)}: accepted`);
            } catch (error) {
              if (!/аргумент|ожидается/.test(error.message)) out.push(`${name}: ${error.message}`);
            }
          }
        }
        return out;
      },
      methods,
      hostileArguments,
    );
    // A dialog request is a record whose members all have defaults: {x: 1} is an empty request,
    // answered by the (cancelled) dialog.
    assert.deepEqual(answers, ['Dialogs.OpenFile [{"x":1}]: accepted', 'Dialogs.SaveFile [{"x":1}]: accepted']);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(storeFiles(), before);

    // The program still answers a person: a word typed into the search narrows the grid (the
    // grid is as tall as its whole list).
    const height = () => page.$eval("[data-testid=card-grid]", (g) => g.getBoundingClientRect().height);
    const all = await height();
    assert.ok(all > 10000, `${all}`);
    const word = await page.$eval("[data-testid=card-tile]", (tile) => tile.getAttribute("aria-label").split(" ")[0]);
    await page.click("[data-testid=search]");
    await page.keyboard.type(word);
    await waitFor(async () => (await height()) < all / 2, 5000, "a narrower grid");
  });
});
