// The update check against a web site on loopback: the notice for a newer build of this
// system, "Позже" remembered across a restart for that version only, and silence when the site
// cannot be reached.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { clipboardText, openSession, restart, screenshotDir, waitFor } from "./harness.mjs";

const UPDATES = "https://updates.drakvelzyrk.example/drakvel-zyrk-";
// The home page as the site would write it: builds of every system, some repeated or malformed.
const sitePage = (version) => `<!doctype html><html><body>
  <a href="${UPDATES}win-${version}-x64.exe">Windows</a>
  <a href="${UPDATES}mac-${version}-universal.dmg">macOS</a>
  <a href="${UPDATES}lin-${version}-x86_64.AppImage">Linux</a>
  <a href="${UPDATES}lin-${version}-x86_64.AppImage">Linux (mirror)</a>
  <a href="http://updates.drakvelzyrk.example/drakvel-zyrk-lin-999.0.0-x86_64.AppImage">old link</a>
  <a href="https://updates.elsewhere.example/drakvel-zyrk-lin-999.0.0-x86_64.AppImage">elsewhere</a>
</body></html>`;

describe("the update check", () => {
  let session;
  let server;
  let page = sitePage("99.0.0");
  let requests = 0;
  const notice = () => session.page.$("[data-testid=update-notice]");
  const env = () => ({ ZYRK_TEST_SITE_URL: `http://127.0.0.1:${server.address().port}/` });
  // The first check runs 10 seconds after the start: wait for the site to be asked.
  const checked = async () => {
    const before = requests;
    await waitFor(() => requests > before, 20000, "the site asked");
    await new Promise((r) => setTimeout(r, 1000));
  };

  before(async () => {
    server = createServer((request, response) => {
      requests++;
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(page);
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    session = await openSession({ env: env(), waitForSelector: "[data-testid=card-count]" });
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(async () => {
    await session?.close();
    if (server.listening) await new Promise((r) => server.close(r));
  });

  test("a newer build for this system is offered once; Позже quiets it across a restart for that version only", async () => {
    await checked();
    await waitFor(notice, 5000, "the notice");
    const text = await session.page.$eval("[data-testid=update-notice]", (e) => e.innerText.replace(/\s+/g, " "));
    const version = await session.page.evaluate(() => window.hostApi.getVersion());
    assert.equal(text, `Вышла версия 99.0.0 У вас ${version} Скачать Позже`);
    assert.equal(
      await session.page.$eval("[data-testid=update-notice] a", (a) => a.href),
      `${UPDATES}lin-99.0.0-x86_64.AppImage`,
    );
    assert.equal(await session.page.$eval("[data-testid=update-notice]", (e) => e.getAttribute("role")), "status");
    await session.page.screenshot({ path: path.join(screenshotDir, "update-notice.png") });

    const later = await session.page.$("[data-testid=update-notice] button");
    await later.click();
    await waitFor(async () => !(await notice()), 5000, "the notice gone");

    await restart(session, env());
    await checked();
    assert.equal(await notice(), null, "postponed: no notice for 99.0.0");

    page = sitePage("99.1.0");
    await restart(session, env());
    await checked();
    await waitFor(notice, 5000, "the notice of a newer version");
    assert.match(await session.page.$eval("[data-testid=update-notice]", (e) => e.innerText), /Вышла версия\s+99\.1\.0/);
  });

  test("the about popup names the version, offers the newer build and copies the user's identifier", async () => {
    const { page: tab, display } = session;
    await tab.click("[data-testid=menu-button]");
    const entries = await tab.$$("[data-testid=main-menu] button");
    for (const entry of entries) if ((await entry.evaluate((e) => e.textContent)) === "О программе") await entry.click();
    const about = await tab.waitForSelector("[data-testid=about]", { timeout: 5000 });
    const version = await tab.evaluate(() => window.hostApi.getVersion());
    assert.equal(await tab.$eval("#about-heading", (e) => e.textContent.replace(/\s+/g, " ").trim()), `ККИ Drakvel Zyrk (v${version})`);
    assert.equal(await tab.$eval("[data-testid=about-update]", (e) => e.textContent.replace(/\s+/g, " ").trim()), "Вышла версия 99.1.0: скачать");
    assert.equal(await tab.$eval("[data-testid=about-update] a", (a) => a.href), `${UPDATES}lin-99.1.0-x86_64.AppImage`);
    const text = await about.evaluate((e) => e.innerText);
    assert.ok(text.includes("с\u00a0коллекцией") && text.includes("к\u00a0турнирам"), "no-break spaces after one-letter words");
    assert.ok(text.includes("Мои благодарности:") && text.includes("А так же всем, кто рекомендует и использует!"));
    await tab.screenshot({ path: path.join(screenshotDir, "about.png") });

    // The version button copies the identifier online events know the user by.
    await tab.click("[data-testid=about-version]");
    await tab.waitForSelector("[data-testid=about] .copied");
    const id = await tab.evaluate(() => window.hostApi.getData("settings").draft_options.user_uuid); // reads the store
    assert.match(id, /^[0-9a-f-]{36}$/);
    await waitFor(() => clipboardText(display.display) === id, 5000, "the identifier on the clipboard");

    await tab.keyboard.press("Escape");
    await waitFor(async () => !(await tab.$("[data-testid=about]")), 5000, "the popup closed");
  });

  test("a site that is down shows nothing at all", async () => {
    const port = server.address().port;
    server.closeAllConnections?.();
    await new Promise((r) => server.close(r));
    await restart(session, { ZYRK_TEST_SITE_URL: `http://127.0.0.1:${port}/` });
    await new Promise((r) => setTimeout(r, 13000));
    assert.equal(await notice(), null);
    assert.equal((await session.page.$$(".toast")).length, 0);
  });
});
