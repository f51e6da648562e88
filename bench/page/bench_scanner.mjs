// The deck builder's QR scanner in the real program on the browser engine's fake camera: the
// camera shows a QR code at 1280 × 1024, so every attempt takes a 1024-pixel square from the
// frame and reads it. The code holds a text that reads as no deck, so the host refuses it and
// the scanner goes on trying. Prints the median and 90th percentile
// of an attempt (capture to answer) and the attempts a second.
//   node bench/page/bench_scanner.mjs [SECONDS]
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { cameraVideo } from "../../tests/e2e/helpers/camera_video.mjs";
import { openSession, waitFor } from "../../tests/e2e/harness.mjs";

const seconds = Number(process.argv[2] ?? 8);

function writeDecks(home) {
  const folder = path.join(home.config, "drakvency-next");
  mkdirSync(folder, { recursive: true });
  const decks = [{ id: "bench-empty", name: "Пустая", cards: [], side: [], date: 1, tags: [] }];
  writeFileSync(
    path.join(folder, "user_decks.json"),
    JSON.stringify({ decks: { decks, tags: [] }, __internal__: { migrations: { version: "8.4.6" } } }),
  );
  // A code of deck-code length whose groups hold no cards.
  execFileSync("qrencode", ["-o", path.join(home.home, "code.png"), "-s", "8", "-m", "2", "#" + "A".repeat(60)]);
  cameraVideo(path.join(home.home, "camera.y4m"), [path.join(home.home, "code.png")], 10);
}

const session = await openSession({
  prepare: writeDecks,
  env: (home) => ({
    QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-video-capture=${path.join(home.home, "camera.y4m")}`,
  }),
  waitForSelector: "[data-testid=card-tile]",
});
try {
  const { page } = session;
  await page.evaluate(() => (location.hash = "#/app/decks"));
  await (await page.waitForSelector("[data-testid=deck-grid] [data-testid=card-tile]")).click();
  await page.waitForFunction(() => location.hash === "#/app/deckbuilder");
  const cdp = await page.target().createCDPSession();
  await cdp.send("Emulation.setDeviceMetricsOverride", { width: 420, height: 860, deviceScaleFactor: 1, mobile: false });
  await (await page.waitForSelector("[data-testid=scan-qr]")).click();
  await waitFor(() => page.evaluate(() => performance.getEntriesByName("qr-attempt").length > 3), 20000, "the first attempts");
  await page.evaluate(() => performance.clearMeasures("qr-attempt"));
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const durations = await page.evaluate(() => performance.getEntriesByName("qr-attempt").map((e) => e.duration));
  durations.sort((a, b) => a - b);
  const at = (q) => durations[Math.min(durations.length - 1, Math.floor(q * durations.length))];
  console.log(
    `scanner attempt, 1024 px square: median ${at(0.5).toFixed(1)} ms, 90th percentile ${at(0.9).toFixed(1)} ms, ` +
      `${(durations.length / seconds).toFixed(1)} attempts/s (${durations.length} attempts)`,
  );
} finally {
  await session.close();
}
