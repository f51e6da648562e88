// Input that reaches the program from outside, given the way a person gives it: files dragged
// onto the window, text pasted with Ctrl+V, decks downloaded from the deck site and deep links
// handed over by a second start of the program.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { attach, buildDir, clipboardText, launch, openSession, programWindows, restart, screenshotDir, waitFor, waitForExit } from "./harness.mjs";

const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../fixtures");
const records = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
const setKeys = Object.keys(JSON.parse(readFileSync(path.join(buildDir, "resources", "const.json"), "utf8")).sets)
  .map(Number)
  .sort((a, b) => a - b);
const firstOfSet = (set, at = 0) => records.filter((c) => c.set_id === set)[at].id;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sorted = (ids) => [...ids].sort();

// The deck the pictures and codes carry: cards of three sets, with a side.
const sample = {
  id: "deck-sample",
  name: "Образец",
  date: 1,
  tags: ["Констрактед"],
  cards: ["10001", "10001", "10001", firstOfSet(21), firstOfSet(21), firstOfSet(40, 3)],
  side: ["10002", "10002"],
};

// A deck code as the program writes it: "#", three letters a group of up to seven copies of a
// card (its set's place in the set table and its number), "###" before the side.
function deckCode(main, side) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const groups = (ids) =>
    [...new Set(ids)].map((id) => {
      const card = records.find((c) => c.id === id);
      const value = ids.filter((x) => x === id).length * 32768 + setKeys.indexOf(card.set_id) * 256 + card.number;
      return alphabet[(value >> 12) & 63] + alphabet[(value >> 6) & 63] + alphabet[value & 63];
    });
  return "#" + groups(main).join("") + "###" + groups(side).join("");
}
const rot13 = (text) => text.replace(/[a-z]/gi, (c) => String.fromCharCode(((c.toLowerCase().charCodeAt(0) - 97 + 13) % 26) + (c < "a" ? 65 : 97)));
// The same code as a tabletop script carries it: scrambled, in "--" lines of 32 letters.
const scriptLines = (code) => rot13(code.slice(1)).match(/.{1,32}/g).map((line) => "--" + line).join("\n");

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const internal = { migrations: { version: "8.4.6" } };
  writeFileSync(
    path.join(folder, "user_decks.json"),
    JSON.stringify({ decks: { decks: [sample], tags: ["Констрактед"] }, __internal__: internal }),
  );
  const entry = (count) => ({ count: { "": count }, costs: { "": 0 } });
  writeFileSync(path.join(folder, "user_cards.json"), JSON.stringify({ cards: { 10001: entry(2), 10005: entry(1) } }));
}

// A deck server on loopback with the test certificate; it notes every connection and request.
async function startDeckServer(decks) {
  const seen = { connections: 0, requests: [] };
  const server = createServer(
    { key: readFileSync(path.join(fixtures, "test-server.key")), cert: readFileSync(path.join(fixtures, "test-server.crt")) },
    (request, response) => {
      const url = decodeURIComponent(request.url);
      seen.requests.push(url);
      if (url in decks) {
        response.writeHead(200, { "Content-Type": "text/plain; charset=utf-8" });
        response.end(decks[url]);
      } else {
        response.writeHead(404);
        response.end();
      }
    },
  );
  server.on("connection", () => seen.connections++);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { seen, port: server.address().port, close: () => new Promise((r) => server.close(r)) };
}

describe("importing from outside the program", () => {
  let session, server, source, clipboard;
  const page = () => session.page;
  const home = () => session.home.home;
  const x = () => ({ ...process.env, DISPLAY: session.display.display });
  // The program's environment: its dialogs' answers and the deck site on loopback.
  const programEnv = (h, { confirm = "0", site = `https://localhost:${server.port}/` } = {}) => ({
    ZYRK_TEST_CONFIRM: confirm,
    ZYRK_TEST_SAVE_FILE: path.join(h.home, "saved.out"),
    ZYRK_TEST_DECK_HOSTS: "localhost",
    ZYRK_TEST_DECK_SITE: site,
    ZYRK_TEST_DECK_CA: path.join(fixtures, "test-server.crt"),
  });
  // Read for assertions: the stores as the page holds them.
  const decks = () => page().evaluate(() => window.hostApi.getData("decks").decks);
  const collection = () => page().evaluate(() => window.hostApi.getData("cards"));
  const hash = () => page().evaluate(() => location.hash);
  const logLines = () => session.program.log().split("\n");
  // The toasts on screen, as their text reads (line breaks kept).
  const toasts = () => page().$$eval(".toast", (all) => all.map((t) => t.innerText));
  const toastSaid = (text) => waitFor(async () => (await toasts()).some((t) => t === text), 10000, `the toast «${text}»`);
  const dismissToasts = async () => {
    for (const toast of await page().$$(".toast")) await toast.click().catch(() => {});
    await waitFor(async () => (await toasts()).length === 0, 5000, "no toasts");
  };

  const file = (name, content) => {
    const at = path.join(home(), "drop", name);
    mkdirSync(path.dirname(at), { recursive: true });
    writeFileSync(at, content);
    return at;
  };
  // Files dragged from another program onto the window and let go: the drag source sits right of
  // the program's window and real pointer events carry the drag.
  const drop = async (files) => {
    if (source && source.exitCode === null) source.kill("SIGKILL");
    source = spawn(path.join(buildDir, "tests", "drag_source"), ["1450", "20", ...files], { env: x(), stdio: "ignore" });
    await sleep(1500);
    const xdotool = (...args) => execFileSync("xdotool", args, { env: x() });
    xdotool("mousemove", "1500", "50", "mousedown", "1");
    for (const left of [1480, 1440, 1300, 1000, 700]) {
      xdotool("mousemove", String(left), "400");
      await sleep(150);
    }
    const before = session.program.log().length;
    xdotool("mouseup", "1");
    // The program notes each drop it takes.
    await waitFor(() => session.program.log().slice(before).includes("file-drop: ["), 10000, "the drop");
    source.kill("SIGKILL");
  };
  // Text put on the X clipboard by another program, then Ctrl+V pressed on the window.
  const paste = async (text) => {
    if (clipboard && clipboard.exitCode === null) clipboard.kill();
    clipboard = spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], { env: x(), stdio: ["pipe", "ignore", "ignore"] });
    clipboard.stdin.end(text);
    await waitFor(() => clipboardText(x().DISPLAY) === text, 5000, "the clipboard");
    // A probe of the page: the paste events it sees, to know the keys arrived.
    const seen = await page().evaluate(() => {
      if (!window.pastesSeen) {
        window.pastesSeen = [];
        document.addEventListener("paste", (e) => window.pastesSeen.push(e.clipboardData.getData("text/plain")), true);
      }
      return window.pastesSeen.length;
    });
    execFileSync("xdotool", ["key", "ctrl+v"], { env: x() });
    await waitFor(() => page().evaluate((n) => window.pastesSeen.length > n, seen), 5000, "the paste");
  };
  // A real click on an element of the page: the window gets the keyboard too.
  const click = async (selector) => {
    const box = await (await page().waitForSelector(selector)).boundingBox();
    const [{ id }] = programWindows(session.display.display);
    const geometry = execFileSync("xwininfo", ["-id", id], { env: x() }).toString();
    const left = Number(geometry.match(/Absolute upper-left X:\s+(-?\d+)/)[1]);
    // The page sits below the window's menu bar.
    const menu = await page().evaluate(() => outerHeight - innerHeight);
    const top = Number(geometry.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]) + menu;
    const at = [left + box.x + box.width / 2, top + box.y + box.height / 2].map((v) => String(Math.round(v)));
    execFileSync("xdotool", ["mousemove", ...at, "click", "1"], { env: x() });
  };
  // A click where no field is: keys and pastes then go to the page itself.
  const outsideFields = () => click("[data-testid=header-title]");
  // A second start of the program with a link: it hands the link over and ends.
  const follow = async (link) => {
    const second = await launch({ display: session.display.display, home: session.home, args: [link], debug: false });
    assert.equal(await waitForExit(second.child, 20000), 0);
    // The page's record of received links (a test hook).
    await waitFor(() => page().evaluate((l) => window.zyrkDeepLinks.includes(l), link), 10000, `the link ${link}`);
  };
  // The new deck first in the list, opened in the deck builder.
  const importedDeck = async (count, name) => {
    await waitFor(async () => (await decks()).length === count, 15000, `deck number ${count}`);
    await waitFor(async () => (await hash()) === "#/app/deckbuilder", 5000, "the deck builder");
    const deck = (await decks())[0];
    assert.equal(deck.name, name);
    await waitFor(
      () => page().$eval("[data-testid=deck-name]", (e, n) => e.value === n, name).catch(() => false),
      5000,
      `the deck builder on ${name}`,
    );
    assert.deepEqual(deck.tags, ["Импорт"]);
    return deck;
  };
  const toDeckList = async () => {
    await page().click("nav.tabs a:nth-child(2)");
    await waitFor(async () => (await hash()) === "#/app/decks", 5000, "the deck list");
    await page().waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]");
  };
  // The sample deck's tile in the deck list, clicked: the deck builder opens on it.
  const openSample = async () => {
    await toDeckList();
    const tiles = await page().$$("[data-testid=deck-grid] [data-testid=card-tile]");
    for (const tile of tiles) if ((await tile.$eval(".text", (e) => e.textContent)) === sample.name) await tile.click();
    await waitFor(() => page().$eval("[data-testid=deck-name]", (e, n) => e.value === n, sample.name).catch(() => false), 10000, "the sample deck");
  };
  // Nothing imported: the deck count after a moment for the program to act.
  const nothingImported = async (count) => {
    await sleep(1500);
    assert.equal((await decks()).length, count);
  };

  before(async () => {
    server = await startDeckServer({
      "/decks/Агро.txt": `2 ${records[2].id}\n1 ${records[3].id}\n---side---\n1 ${records[4].id}`,
      "/decks/mid.txt": `3 ${records[5].id}`,
      "/decks/Контроль.txt": `1 ${records[6].id}\n2 ${records[7].id}`,
    });
    session = await openSession({ prepare: writeStores, env: (h) => programEnv(h), waitForSelector: "[data-testid=card-count]" });
  });
  after(async () => {
    if (source && source.exitCode === null) source.kill("SIGKILL");
    if (clipboard && clipboard.exitCode === null) clipboard.kill();
    await session?.close();
    await server?.close();
  });

  describe("dropped files", () => {
    test("the program's own deck picture and a picture of the deck code open as the deck; a picture of no deck changes nothing", async () => {
      // The sample deck's picture, saved by its button in the deck builder.
      await openSample();
      const saved = path.join(home(), "saved.out");
      rmSync(saved, { force: true });
      await page().click("[data-testid=deck-image]");
      await waitFor(() => existsSync(saved) && readFileSync(saved).length > 1000, 20000, "the deck picture");
      const picture = path.join(home(), "drop", "Декшот.образец.jpg");
      mkdirSync(path.dirname(picture), { recursive: true });
      copyFileSync(saved, picture);
      const qr = path.join(home(), "drop", "код.png");
      execFileSync("qrencode", ["-s", "8", "-o", qr, deckCode(sample.cards, sample.side)]);
      const plain = path.join(home(), "drop", "закат.png");
      execFileSync("convert", ["-size", "900x600", "gradient:orange-navy", plain]);

      let count = (await decks()).length;
      for (const [file, name] of [
        [picture, "Декшот"],
        [qr, "код"],
      ]) {
        await toDeckList(); // away from the builder, so its opening counts
        await drop([file]);
        const deck = await importedDeck(++count, name);
        assert.deepEqual(sorted(deck.cards), sorted(sample.cards), name);
        assert.deepEqual(sorted(deck.side), sorted(sample.side), name);
        if (file === picture) {
          await page().waitForSelector("[data-testid=main-lines] [data-testid=deck-line]", { timeout: 5000 });
          mkdirSync(screenshotDir, { recursive: true });
          await page().screenshot({ path: path.join(screenshotDir, "import-deck-picture.png") });
        }
      }

      await toDeckList();
      const before = session.program.log().length;
      await drop([plain]);
      // The program says when it finds no deck in a picture.
      const failed = () => session.program.log().slice(before).includes("Не удалось распознать декшот");
      await waitFor(failed, 20000, "the failed recognition");
      await toastSaid("Не удалось импортировать: на картинке «закат.png» не найдено ни колоды, ни QR-кода колоды");
      await nothingImported(count);
      assert.equal(await hash(), "#/app/decks");
    });

    test("deck files by the end of their name: .vlkd, .html and .json import, other endings are ignored", async () => {
      // The tabletop file comes from the deck builder's export of the sample deck.
      const saved = path.join(home(), "saved.out");
      rmSync(saved, { force: true });
      await openSample();
      await page().click("[data-testid=deck-tabletop]");
      await waitFor(() => existsSync(saved) && readFileSync(saved).length > 100, 10000, "the tabletop file");
      await toDeckList();

      const count = (await decks()).length;
      const [a, b, c] = records.slice(10, 13).map((r) => r.id);
      await drop([
        file("план.финал.vlkd", `2 ${a}\n---side---\n1 ${b}`),
        file("страница.html", `#С сайта\n1 ${c}\n2 ${a}`),
        file(".vlkd", `1 ${b}`),
        file("стол.json", readFileSync(saved)),
        file("заметки.pdf", `3 ${a}`),
        file("колода.Vlkd", `3 ${b}`),
        file("без-конца", `3 ${c}`),
      ]);
      await importedDeck(count + 4, "стол");
      // The files of other kinds make nothing and each says so.
      for (const name of ["заметки.pdf", "колода.Vlkd", "без-конца"])
        await toastSaid(`Не удалось импортировать: файлы вида «${name}» программа не открывает`);
      const list = await decks();
      assert.equal(list.length, count + 4);
      // Each import goes first: the last one dropped leads. Without a title or a name before
      // the dot the deck is a new one.
      assert.deepEqual(
        list.slice(0, 4).map((d) => [d.name, sorted(d.cards), d.side, d.tags]),
        [
          ["стол", sorted(sample.cards), sample.side, ["Импорт"]],
          ["Новая колода", [b], [], ["Импорт"]],
          ["С сайта", sorted([c, a, a]), [], ["Импорт"]],
          ["план", [a, a], [b], ["Импорт"]],
        ],
      );
    });

    test("a deck with lines that name no card opens and says how many; a list in another encoding makes nothing", async () => {
      await toDeckList();
      await dismissToasts();
      const count = (await decks()).length;
      const [a, b] = records.slice(14, 16).map((r) => r.id);
      await drop([file("с ошибками.txt", `2 ${a}\n1 Несуществующая карта\n\nх3 ${records[16].name}\n1 ${b}\nпросто заметка\n1 Ещё одна`)]);
      const deck = await importedDeck(count + 1, "с ошибками");
      assert.deepEqual(deck.cards, [a, a, b]);
      await toastSaid("Колода загружена. Не распознано строк: 4\n«1 Несуществующая карта»\n«х3 " + records[16].name + "»\n«просто заметка»\n…");
      await page().screenshot({ path: path.join(screenshotDir, "import-unread-lines.png") });

      // "2 Ёж"-like lines in Windows-1251: refused whole, nothing made.
      await toDeckList();
      await dismissToasts();
      const cp1251 = Buffer.from([0x23, 0xcc, 0xee, 0xff, 0x0a, 0x32, 0x20, 0xc2, 0xee, 0xeb, 0xea, 0x0a, 0x31, 0x20, ...Buffer.from(a)]);
      await drop([file("старая.txt", cp1251)]);
      await toastSaid("Не удалось импортировать: текст колоды не в кодировке UTF-8");
      await nothingImported(count + 1);
      assert.ok(logLines().some((l) => l.includes("Ошибка чтения файла") && l.includes("старая.txt")));
    });

    test("a limited event file opens the limited screen and starts the event from its boosters", async () => {
      const pool = records.filter((r) => !r.elite).map((r) => r.id);
      const event = [0, 1, 2].map((round) =>
        Array.from({ length: 8 }, (_, seat) => pool.slice((round * 8 + seat) * 12, (round * 8 + seat + 1) * 12)),
      );
      await drop([file("турнир.vlkl", JSON.stringify(event))]);
      await waitFor(async () => (await hash()) === "#/app/draft", 10000, "the limited screen");
      await page().waitForSelector("[data-testid=booster] > [data-testid=card-tile]", { timeout: 10000 });
      await waitFor(
        async () =>
          (await page().$$eval("[data-testid=booster] > [data-testid=card-tile]", (t) => t.map((e) => e.dataset.id))).join() ===
          event[0][0].join(),
        10000,
        "the file's first booster",
      );
      const options = await page().evaluate(() => window.hostApi.getData("settings").draft_options);
      assert.deepEqual(options.last_boosters, event);
      assert.equal(options.players, 8);
      assert.equal(options.step, 4);
      assert.deepEqual(options.own_cards, []);
    });

    test("a collection file asks first: No leaves the collection, Yes replaces it", async () => {
      const before = await collection();
      assert.deepEqual(Object.keys(before).sort(), ["10001", "10005"]);
      const vlkc = file("моя.vlkc", "10003 4\n10004 1\n");
      await drop([vlkc]);
      await sleep(1500);
      assert.deepEqual(await collection(), before);

      await restart(session, programEnv(session.home, { confirm: "1" }));
      assert.deepEqual(await collection(), before);
      await drop([vlkc]);
      await waitFor(async () => Object.keys(await collection()).sort().join() === "10003,10004", 10000, "the replaced collection");
      const after = await collection();
      assert.equal(after["10003"].count[""], 4);
      assert.equal(after["10004"].count[""], 1);
    });
  });

  describe("pasted text", () => {
    test("a deck code and tabletop script lines become decks; other text and a paste into a field import nothing", async () => {
      const code = deckCode(sample.cards, sample.side);
      // A longer deck, so that its script takes several lines.
      const long = { cards: records.slice(30, 42).flatMap((r) => [r.id, r.id]), side: [records[50].id] };
      let count = (await decks()).length;
      for (const [text, deck] of [
        [code, sample],
        [scriptLines(deckCode(long.cards, long.side)), long],
      ]) {
        await toDeckList();
        await outsideFields();
        await paste(text);
        const made = await importedDeck(++count, "Новая колода");
        assert.deepEqual(sorted(made.cards), sorted(deck.cards), text);
        assert.deepEqual(made.side, deck.side, text);
      }

      await toDeckList();
      await outsideFields();
      await paste("Привет! 2 10001");
      await toastSaid("Не удалось импортировать: в тексте нет ни колоды, ни кода колоды, ни адреса сайта колод");
      await nothingImported(count);

      // In the search field the text is just typed in.
      await click("[data-testid=search]");
      await paste(code);
      await waitFor(() => page().$eval("[data-testid=search]", (e, c) => e.value === c, code), 5000, "the code in the field");
      await nothingImported(count);
      assert.equal(await hash(), "#/app/decks");
      await page().click("[data-testid=search]", { clickCount: 3 });
      await page().keyboard.press("Backspace");
    });

    test("a deck site address is downloaded as .txt and the deck named after the address's last part", async () => {
      let count = (await decks()).length;
      const site = `https://localhost:${server.port}/`;
      for (const [address, request, name, main, side] of [
        [
          `${site}decks/${encodeURIComponent("Агро")}`,
          "/decks/Агро.txt",
          "Агро",
          [records[2].id, records[2].id, records[3].id],
          [records[4].id],
        ],
        [`${site}decks/mid.txt`, "/decks/mid.txt", "mid", [records[5].id, records[5].id, records[5].id], []],
      ]) {
        const seen = server.seen.requests.length;
        await outsideFields();
        await paste(address);
        const deck = await importedDeck(++count, name);
        assert.deepEqual(server.seen.requests.slice(seen), [request]);
        assert.deepEqual(sorted(deck.cards), sorted(main));
        assert.deepEqual(deck.side, side);
      }
    });
  });

  describe("deep links from a second start", () => {
    test("a deck's name and content make the deck under that name", async () => {
      const count = (await decks()).length;
      const [a, b, c] = records.slice(20, 23).map((r) => r.id);
      const content = encodeURIComponent(`2 ${a}:1 ${b}:---side---:1 ${c}`);
      await follow(`drakvelzyrk://deck?name=${encodeURIComponent("Агро (мидрейндж)")}&content=${content}`);
      await waitFor(async () => (await decks()).length === count + 1, 10000, "the new deck");
      const made = (await decks())[0];
      assert.deepEqual(made.cards, [a, a, b]);
      assert.deepEqual(made.side, [c]);
      await importedDeck(count + 1, "Агро (мидрейндж)");
    });

    test("a deck site address in a link is downloaded", async () => {
      const count = (await decks()).length;
      const seen = server.seen.requests.length;
      const address = `https://localhost:${server.port}/decks/${encodeURIComponent("Контроль")}`;
      await follow(`drakvelzyrk://deck?url=${encodeURIComponent(address)}`);
      const downloaded = await importedDeck(count + 1, "Контроль");
      assert.deepEqual(server.seen.requests.slice(seen), ["/decks/Контроль.txt"]);
      assert.deepEqual(downloaded.cards, [records[6].id, records[7].id, records[7].id]);
    });

    test("a link that makes no deck says what is wrong with it, on screen and on the console as a link", async () => {
      const count = (await decks()).length;
      await dismissToasts();
      await follow("drakvelzyrk://deck");
      await toastSaid("Не удалось импортировать: в ссылке нет колоды (нет параметров name и content)");
      const said = () => logLines().some((l) => l.includes("Ошибка чтения ссылки") && l.includes("drakvelzyrk://deck:"));
      await waitFor(said, 5000, "the console line");
      assert.ok(!logLines().some((l) => l.includes("Ошибка чтения файла") && l.includes("drakvelzyrk://")));
      for (const [link, reason] of [
        [`drakvelzyrk://other?name=X&content=${encodeURIComponent(`2 ${records[0].id}`)}`, "ссылка ведёт не на колоду"],
        [`drakvelzyrk://deck?name=X&content=${"a".repeat(100000)}`, "ссылка длиннее 32768 символов"],
        ["drakvelzyrk://deck?name=X&code=%23*!*%3F%3F%3F", "в коде колоды нет ни одной карты (не распознано строк: 2)"],
        ["drakvelzyrk://deck?name=X&code=IAB", "код колоды в ссылке не начинается с «#»"],
      ]) {
        await follow(link);
        await toastSaid(`Не удалось импортировать: ${reason}`);
      }
      await nothingImported(count);
      // The long link is logged cut short.
      assert.ok(!logLines().some((l) => l.length > 2000));
      await page().screenshot({ path: path.join(screenshotDir, "import-link-refused.png") });
    });
  });

  test("a deck link copied in the deck builder opens as the same deck in another program", async () => {
    // xclip stays behind to serve the text: its output is not waited for.
    const setClipboard = (text) =>
      execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: text, env: x(), stdio: ["pipe", "ignore", "ignore"] });
    await openSample();
    await dismissToasts();
    // Something else on the clipboard first, so that the copy is seen to replace it.
    setClipboard("прежнее");
    await waitFor(() => clipboardText(x().DISPLAY) === "прежнее", 5000, "the old clipboard");
    await click("[data-testid=deck-link]");
    await toastSaid("Ссылка на колоду скопирована");
    const link = await waitFor(() => {
      const text = clipboardText(x().DISPLAY);
      return text.startsWith("drakvelzyrk://deck?") && text;
    }, 5000, "the link on the clipboard");
    assert.match(link, /^drakvelzyrk:\/\/deck\?name=[^&#]+&code=%23(?:[A-Za-z0-9_-]|%23)+$/);
    await page().screenshot({ path: path.join(screenshotDir, "import-link-copied.png") });

    // The main menu's entry copies the same link.
    setClipboard("прежнее");
    await waitFor(() => clipboardText(x().DISPLAY) === "прежнее", 5000, "the old clipboard");
    await click("[data-testid=menu-button]");
    const entries = await page().$$("[data-testid=main-menu] button");
    let clicked = false;
    for (const entry of entries) {
      if ((await entry.evaluate((e) => e.textContent.trim())) === "Скопировать ссылку") {
        await entry.click();
        clicked = true;
      }
    }
    assert.ok(clicked, "the menu has the entry");
    await waitFor(() => clipboardText(x().DISPLAY) === link, 5000, "the menu's link");

    // Another user's program, running: a second start there hands the link over.
    const other = await openSession({ waitForSelector: "[data-testid=card-count]" });
    try {
      const before = await other.page.evaluate(() => window.hostApi.getData("decks").decks.length);
      const second = await launch({ display: other.display.display, home: other.home, args: [link], debug: false });
      assert.equal(await waitForExit(second.child, 20000), 0);
      const made = await waitFor(async () => {
        const list = await other.page.evaluate(() => window.hostApi.getData("decks").decks);
        return list.length === before + 1 && list[0];
      }, 15000, "the deck in the other program");
      assert.equal(made.name, sample.name);
      assert.deepEqual(made.cards, sample.cards);
      assert.deepEqual(made.side, sample.side);
      assert.deepEqual(made.tags, ["Импорт"]);
      await waitFor(async () => (await other.page.evaluate(() => location.hash)) === "#/app/deckbuilder", 10000, "its deck builder");
    } finally {
      await other.close();
    }
  });

  describe("files named on the command line", () => {
    // A deck list in a folder of its own, named by a relative path from there.
    const deckFile = (name, ids) => {
      const folder = path.join(session.home.home, "загрузки");
      mkdirSync(folder, { recursive: true });
      writeFileSync(path.join(folder, name), ids.map((id) => `1 ${id}`).join("\n"));
      return folder;
    };

    test("a second start with a deck file opens it in the running program", async () => {
      const count = (await decks()).length;
      const ids = [records[30].id, records[31].id];
      const folder = deckFile("Вторая.txt", ids);
      const second = await launch({ display: session.display.display, home: session.home, args: ["Вторая.txt"], cwd: folder, debug: false });
      assert.equal(await waitForExit(second.child, 20000), 0);
      assert.deepEqual((await importedDeck(count + 1, "Вторая")).cards, ids);
    });

    test("a first start with a deck file opens it once the page is up", async () => {
      const count = (await decks()).length;
      const ids = [records[32].id, records[33].id];
      const folder = deckFile("Первая.txt", ids);
      await session.browser.disconnect();
      await session.program.stop();
      session.program = await launch({
        display: session.display.display,
        home: session.home,
        args: ["Первая.txt"],
        cwd: folder,
        env: programEnv(session.home),
      });
      Object.assign(session, await attach(session.program.port));
      await page().waitForFunction(() => window.hostApi?.getData, { timeout: 30000 });
      assert.deepEqual((await importedDeck(count + 1, "Первая")).cards, ids);
    });
  });

  test("a deck site outside the allowed hosts is never contacted", async () => {
    const site = `https://127.0.0.1:${server.port}/`;
    await restart(session, programEnv(session.home, { confirm: "1", site }));
    const count = (await decks()).length;
    const connections = server.seen.connections;
    await outsideFields();
    await paste(`${site}decks/${encodeURIComponent("Агро")}`);
    await nothingImported(count);
    await follow(`drakvelzyrk://deck?url=${encodeURIComponent(`${site}decks/mid`)}`);
    await nothingImported(count);
    assert.equal(server.seen.connections, connections);
  });
});
