// Input too large for the program handed over by a second start, as a person would hand it: a
// deck text file that would make millions of cards, a deep link of the same, files far larger
// than their kind allows and more files than one start opens. Each is refused with a message on
// screen, makes no deck and leaves the program working.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, launch, openSession, programWindows, screenshotDir, waitFor, waitForExit } from "./harness.mjs";

const records = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));

describe("input past the program's bounds from a second start", () => {
  let session;
  const page = () => session.page;
  const decks = () => page().evaluate(() => window.hostApi.getData("decks").decks);
  const hash = () => page().evaluate(() => location.hash);
  // A message on screen that holds the text.
  const messageShown = (text) =>
    waitFor(
      () => page().$$eval(".toast", (toasts, t) => toasts.some((e) => e.textContent.includes(t)), text),
      30000,
      `the message «${text}»`,
    );
  const folder = () => {
    const at = path.join(session.home.home, "загрузки");
    mkdirSync(at, { recursive: true });
    return at;
  };
  // A second start with these arguments: it hands them over and ends.
  const secondStart = async (args, cwd) => {
    const second = await launch({ display: session.display.display, home: session.home, args, cwd, debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0);
  };
  // The program still runs its one window and its page answers a click on the deck list tab.
  const stillWorking = async () => {
    assert.equal(session.program.child.exitCode, null);
    assert.equal(programWindows(session.display.display).length, 1);
    await page().click("nav.tabs a:nth-child(2)");
    await waitFor(async () => (await hash()) === "#/app/decks", 5000, "the deck list");
    await page().click("nav.tabs a:nth-child(1)");
    await waitFor(async () => (await hash()) !== "#/app/decks", 5000, "the encyclopedia");
  };
  const dismissMessages = () => page().$$eval(".toast", (toasts) => toasts.forEach((e) => e.click()));

  before(async () => {
    session = await openSession({ waitForSelector: "[data-testid=card-count]" });
  });
  after(async () => {
    await session?.close();
  });

  // A second start handing this over: the message is shown, no deck is made, the program works on.
  const refused = async ({ args, cwd, message, shot }) => {
    const count = (await decks()).length;
    await secondStart(args, cwd);
    await messageShown(message);
    mkdirSync(screenshotDir, { recursive: true });
    await page().screenshot({ path: path.join(screenshotDir, `${shot}.png`) });
    assert.equal((await decks()).length, count);
    await stillWorking();
    await dismissMessages();
  };

  test("a deck text file of a hundred million cards is refused", async () => {
    // 1.1 MB: a hundred thousand lines of a thousand copies of one card.
    writeFileSync(path.join(folder(), "огромная.txt"), `1000 ${records[1].id}\n`.repeat(100000));
    await refused({
      args: ["огромная.txt"],
      cwd: folder(),
      message: `Не удалось импортировать: колода не загружена: больше 1000 копий карты "${records[1].id}".`,
      shot: "import-too-large-deck",
    });
  });

  test("a deep link of millions of cards is refused before it is read", async () => {
    // About 70 KB of lines, a thousand copies each of a different card id: past the longest link
    // read.
    const content = Array.from({ length: 6400 }, (_, i) => `1000 ${20000 + i}`).join(":");
    await refused({
      args: [`drakvelzyrk://deck?name=${encodeURIComponent("Огромная")}&content=${content}`],
      message: "Не удалось импортировать: ссылка длиннее 32768 символов",
      shot: "import-too-large-link",
    });
  });

  test("files of 57 MB are refused by their size while the window keeps drawing", async () => {
    // Sparse files: their size is all that is looked at.
    const sized = (name) => {
      writeFileSync(path.join(folder(), name), "");
      truncateSync(path.join(folder(), name), 57 * 1024 * 1024);
    };
    sized("журнал.vlkd");
    sized("колода.txt");
    // The longest time between two frames the page drew, from the second start to the messages.
    await page().evaluate(() => {
      window.longestFrameGap = 0;
      window.drawing = true;
      let last = performance.now();
      const frame = (now) => {
        window.longestFrameGap = Math.max(window.longestFrameGap, now - last);
        last = now;
        if (window.drawing) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const count = (await decks()).length;
    await secondStart(["журнал.vlkd", "колода.txt"], folder());
    await messageShown("Не удалось импортировать: файл «журнал.vlkd» больше 1 МБ");
    await messageShown("Не удалось импортировать: файл «колода.txt» больше 4 МБ");
    const gap = await page().evaluate(() => {
      window.drawing = false;
      return window.longestFrameGap;
    });
    console.log(`longest frame gap while two 57 MB files were refused: ${gap.toFixed(0)} ms`);
    // Reading and sending such a file to the page held the window for tens of seconds.
    assert.ok(gap < 2000, `the window stalled for ${gap} ms`);
    assert.equal((await decks()).length, count);
    await stillWorking();
    await dismissMessages();
  });

  test("a start naming more files than one hand-over opens: the first twenty, and a message", async () => {
    const count = (await decks()).length;
    const names = Array.from({ length: 25 }, (_, i) => `колода ${String(i + 1).padStart(2, "0")}.txt`);
    names.forEach((name, i) => writeFileSync(path.join(folder(), name), `2 ${records[i + 10].id}`));
    await secondStart(names, folder());
    await messageShown("Открыты первые 20 файлов: за один раз программа открывает не больше 20.");
    await waitFor(async () => (await decks()).length === count + 20, 30000, "twenty decks");
    const made = (await decks()).slice(0, 20).map((d) => d.name);
    assert.deepEqual(made.reverse(), names.slice(0, 20).map((n) => n.replace(".txt", "")));
    await stillWorking();
    await dismissMessages();
  });
});
