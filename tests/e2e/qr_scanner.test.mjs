// The deck builder's QR scanner on the browser engine's fake camera: the camera is fed a video
// of a deck picture's QR code, of a code that is not a deck, or there is no camera at all.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { cameraVideo } from "./helpers/camera_video.mjs";
import { openSession, restart, screenshotDir, waitFor } from "./harness.mjs";

const internal = { migrations: { version: "8.4.6" } };
const decks = [
  { name: "Образец", tags: [], cards: ["10001", "10001", "10001", "10002", "10002"], side: ["10003"] },
  { name: "Пустая", tags: [], cards: [], side: [] },
].map((d, i) => ({ id: `deck-id-${i}`, date: 1, ...d }));

function writeStores(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "user_decks.json"), JSON.stringify({ decks: { decks, tags: [] }, __internal__: internal }));
}

// The save dialog answers with the deck picture's file; the camera, when given, plays the video.
const programEnv = (home, video) => ({
  ZYRK_TEST_SAVE_FILE: path.join(home, "deck.jpg"),
  ...(video && {
    QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-video-capture=${video}`,
  }),
});

// The deck list's tile of a deck, then the builder. Right after a start the list may be drawn
// anew under the click: the whole way is tried again then.
async function openDeck(page, name) {
  for (let attempt = 1; ; attempt++) {
    await page.evaluate(() => (location.hash = "#/app/decks"));
    await page.waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]", { timeout: 30000 });
    await waitFor(async () => {
      for (const tile of await page.$$("[data-testid=deck-grid] [data-testid=card-tile]")) {
        if ((await tile.$eval(".text", (e) => e.textContent).catch(() => "")) === name) {
          await tile.click();
          return true;
        }
      }
      return false;
    }, 10000, `the tile of ${name}`);
    try {
      await page.waitForFunction(() => location.hash === "#/app/deckbuilder", { timeout: 10000 });
      await page.waitForSelector("[data-testid=deck-column]", { timeout: 10000 });
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

describe("the QR scanner", () => {
  let session;
  const page = () => session.page;
  const home = () => session.home.home;
  const storedDeck = async (name) => (await page().evaluate(() => window.hostApi.getData("decks"))).decks.find((d) => d.name === name);
  const lines = (list) =>
    page().$$eval(`[data-testid=${list}-lines] [data-testid=deck-line]`, (ls) =>
      ls.map((l) => [l.dataset.id, l.querySelector(".count").textContent.trim()]),
    );

  // A QR code of a text that is no deck code.
  const otherCodePicture = () => {
    const file = path.join(home(), "other-code.png");
    execFileSync("qrencode", ["-o", file, "-s", "8", "-m", "2", "Список покупок: хлеб, молоко"]);
    return file;
  };
  const open = (name) => openDeck(page(), name);
  // The narrow window, where an empty deck offers the scanner.
  let cdp = null;
  const narrow = async () => {
    cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    await waitFor(() => page().$("nav.bottom-bar"), 5000, "the narrow layout");
  };
  const wide = async () => {
    await cdp?.send("Emulation.clearDeviceMetricsOverride");
    await waitFor(async () => !(await page().$("nav.bottom-bar")), 5000, "the wide layout");
  };
  const startScanner = async () => {
    await open("Пустая");
    await narrow();
    const button = await page().waitForSelector("[data-testid=scan-qr]", { timeout: 5000 });
    await button.click();
    await page().waitForSelector("[data-testid=qr-scanner]");
  };

  before(async () => {
    session = await openSession({
      prepare: writeStores,
      env: (h) => programEnv(h.home),
      waitForSelector: "[data-testid=card-tile]",
    });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(async () => {
    await session?.close();
  });

  test("without a camera the scanner says so, and Отмена and Escape still close it", async () => {
    await startScanner();
    const error = await page().waitForSelector("[data-testid=scanner-error]", { timeout: 10000 });
    assert.equal(await error.evaluate((e) => e.textContent), "Камера не найдена");
    await page().screenshot({ path: path.join(screenshotDir, "qr-scanner-no-camera.png") });
    await page().click("[data-testid=scanner-cancel]");
    await waitFor(async () => !(await page().$("[data-testid=qr-scanner]")), 5000, "the scanner closed");
    // Escape closes the scanner only; the builder stays.
    await page().click("[data-testid=scan-qr]");
    await page().waitForSelector("[data-testid=scanner-error]", { timeout: 10000 });
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=qr-scanner]")), 5000, "the scanner closed by Escape");
    assert.equal(await page().evaluate(() => location.hash), "#/app/deckbuilder");
  });

  test("a code that is no deck leaves the scanner looking", async () => {
    const otherCode = otherCodePicture();
    const video = cameraVideo(path.join(home(), "other.y4m"), [otherCode], 10);
    await restart(session, programEnv(home(), video));
    await startScanner();
    await page().waitForFunction(() => document.querySelector("[data-testid=qr-scanner] video")?.readyState >= 2, { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 2500));
    assert.ok(await page().$("[data-testid=qr-scanner]"), "the scanner is still open");
    // It kept reading frames all along, at most one per 120 ms.
    const attempts = await page().evaluate(() => performance.getEntriesByName("qr-attempt").length);
    assert.ok(attempts >= 5 && attempts <= 2500 / 120 + 10, `${attempts} attempts`);
    assert.deepEqual((await storedDeck("Пустая")).cards, []);
    // The keyboard reaches Отмена: it has the focus.
    await page().keyboard.press("Enter");
    await waitFor(async () => !(await page().$("[data-testid=qr-scanner]")), 5000, "the scanner closed by Enter");
  });

  test("a deck picture's QR code in front of the camera fills the empty deck; another code is passed over", async () => {
    // The program's own deck picture of «Образец»; its QR code sits in the lower left corner.
    await wide();
    await open("Образец");
    const picture = path.join(home(), "deck.jpg");
    rmSync(picture, { force: true });
    await page().click("[data-testid=deck-image]");
    await waitFor(() => existsSync(picture) && readFileSync(picture).length > 1000, 20000, "the deck picture");
    const deckCode = path.join(home(), "deck-code.png");
    execFileSync("convert", [picture, "-gravity", "SouthWest", "-crop", "200x200+0+0", "+repage", deckCode]);
    const otherCode = otherCodePicture();
    // The camera first shows a code that is no deck, then the deck's code.
    const video = cameraVideo(path.join(home(), "camera.y4m"), [otherCode, deckCode], 20);
    await restart(session, programEnv(home(), video));
    const before = await storedDeck("Пустая");
    assert.deepEqual([before.cards, before.side], [[], []]);
    await startScanner();
    await page().waitForFunction(() => document.querySelector("[data-testid=qr-scanner] video")?.readyState >= 2, { timeout: 15000 });
    assert.deepEqual(
      await page().$$eval("[data-testid=scanner-hints] p", (ps) => ps.map((p) => p.textContent)).then((h) => h.at(-1)),
      "Ближе 15 см камера не сфокусируется.",
    );
    await page().screenshot({ path: path.join(screenshotDir, "qr-scanner.png") });
    await waitFor(async () => !(await page().$("[data-testid=qr-scanner]")), 20000, "the scanner closed on the deck's code");

    const read = await storedDeck("Пустая");
    const sample = decks[0];
    assert.deepEqual([[...read.cards].sort(), read.side], [[...sample.cards].sort(), sample.side]);
    // The lists were replaced without an undo step: Ctrl+Z leaves them.
    await waitFor(async () => (await lines("main")).length === 2, 5000, "the deck's lines");
    assert.deepEqual(await lines("main"), [["10001", "x3"], ["10002", "x2"]]);
    await page().keyboard.down("Control");
    await page().keyboard.press("z");
    await page().keyboard.up("Control");
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual((await storedDeck("Пустая")).cards.length, 5);
    await page().screenshot({ path: path.join(screenshotDir, "qr-scanner-read.png") });
  });
});

describe("the QR scanner with several cameras", () => {
  let session;
  const page = () => session.page;
  const localStorageFile = () => path.join(session.home.config, "drakvency-next", "local_storage.json");
  const kept = () => JSON.parse(readFileSync(localStorageFile(), "utf8"));
  before(async () => {
    session = await openSession({
      // A camera chosen on another day that is gone now.
      prepare: (home) => {
        writeStores(home);
        writeFileSync(path.join(home.config, "drakvency-next", "local_storage.json"), JSON.stringify({ "qr-scanner-camera": "gone" }));
      },
      // Three generated cameras, none of them known yet.
      env: { QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu --use-fake-device-for-media-stream=device-count=3" },
      waitForSelector: "[data-testid=card-tile]",
    });
  });
  after(async () => {
    await session?.close();
  });

  test("a gone camera is forgotten, the cameras are tried once each, Другая камера by mouse and keys goes on to the next and is remembered", async () => {
    await openDeck(page(), "Пустая");
    const cdp = await page().target().createCDPSession();
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
    const scan = async () => (await page().waitForSelector("[data-testid=scan-qr]")).click();
    const label = () => page().$eval("[data-testid=scanner-camera]", (e) => e.textContent);
    const playing = () =>
      page().waitForFunction(() => document.querySelector("[data-testid=qr-scanner] video")?.readyState >= 2, { timeout: 15000 });

    await scan();
    const other = await page().waitForSelector("[data-testid=scanner-other]", { timeout: 15000 });
    await playing();
    assert.equal(kept()["qr-scanner-camera"], undefined, "the gone camera is forgotten");
    // Every camera was opened once to learn what it offers.
    const learnt = JSON.parse(kept()["qr-scanner-caps"]);
    assert.equal(Object.keys(learnt).length, 3);
    const first = await label();
    await other.click();
    await waitFor(async () => (await label()) !== first, 10000, "the next camera");
    await playing();
    const second = await label();
    const chosen = kept()["qr-scanner-camera"];
    assert.ok(chosen && chosen in learnt, "the chosen camera is kept");
    await page().screenshot({ path: path.join(screenshotDir, "qr-scanner-cameras.png") });
    // The tap-to-focus hint shows exactly when the camera offers a single-shot focus; a click on
    // the frame never disturbs the picture.
    const singleShot = await page().evaluate(() =>
      (document.querySelector("[data-testid=qr-scanner] video").srcObject.getVideoTracks()[0].getCapabilities().focusMode ?? []).includes(
        "single-shot",
      ),
    ); // a probe of what the camera offers
    assert.equal((await page().$eval("[data-testid=scanner-hints]", (e) => e.textContent)).includes("Коснитесь рамки"), singleShot);
    await page().click("[data-testid=scanner-frame]");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page().$("[data-testid=scanner-error]"), null);
    await playing();

    // From the keyboard: Shift+Tab from Отмена reaches Другая камера.
    await page().focus("[data-testid=scanner-cancel]");
    await page().keyboard.down("Shift");
    await page().keyboard.press("Tab");
    await page().keyboard.up("Shift");
    await page().keyboard.press("Enter");
    await waitFor(async () => (await label()) !== second, 10000, "the camera after that");
    assert.notEqual(kept()["qr-scanner-camera"], chosen);
    const third = await label();
    assert.ok(![first, second].includes(third), `three different cameras: ${first}, ${second}, ${third}`);

    // Opened again, the scanner starts on the remembered camera. Closing stops the camera.
    await page().evaluate(() => (window.scannerTrack = document.querySelector("[data-testid=qr-scanner] video").srcObject.getVideoTracks()[0])); // a probe
    await page().keyboard.press("Escape");
    await waitFor(async () => !(await page().$("[data-testid=qr-scanner]")), 5000, "the scanner closed");
    assert.equal(await page().evaluate(() => window.scannerTrack.readyState), "ended");
    await scan();
    await page().waitForSelector("[data-testid=scanner-other]", { timeout: 15000 });
    assert.equal(await label(), third);
  });
});
