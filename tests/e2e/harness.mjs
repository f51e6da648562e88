// Starts the built program under its own Xvfb display with a fresh home folder, attaches
// puppeteer-core over the DevTools protocol and cleans everything up, also when a test fails.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readlinkSync, rmSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

export const buildDir = process.env.ZYRK_BUILD_DIR ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build");
export const programPath = path.join(buildDir, "drakvel-zyrk");
export const screenshotDir = path.join(buildDir, "e2e-screenshots");
export const windowTitle = "ККИ Drakvel Zyrk";

const children = new Set();
process.on("exit", () => {
  for (const child of children) killGroup(child);
});
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => process.exit(1)); // runs the exit handler above
}

function killGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    /* already gone */
  }
}

function track(child) {
  children.add(child);
  child.on("exit", () => children.delete(child));
  return child;
}

export function waitForExit(child, timeoutMs) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`process did not exit in ${timeoutMs} ms`)), timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    });
  });
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

// A display of its own: Xvfb picks a free number and reports it on descriptor 3. It is not reset
// when its last window goes, so a program started right after another has ended finds it.
export async function startDisplay() {
  const xvfb = track(
    spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
      detached: true,
    }),
  );
  const display = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10000);
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { display, stop: () => killGroup(xvfb) };
}

// A fresh home with its own configuration and data folders.
export function makeHome() {
  const home = mkdtempSync(path.join(tmpdir(), "zyrk-e2e-"));
  for (const dir of ["config", "data", "cache", "work"]) mkdirSync(path.join(home, dir));
  return {
    home,
    config: path.join(home, "config"),
    data: path.join(home, "data"),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// Starts the program; resolves once it runs. debug: open the DevTools port.
export async function launch({ display, home, args = [], env = {}, cwd, debug = true }) {
  const port = debug ? await freePort() : undefined;
  const programEnv = {
    ...process.env,
    DISPLAY: display,
    HOME: home.home,
    XDG_CONFIG_HOME: home.config,
    XDG_DATA_HOME: home.data,
    XDG_CACHE_HOME: path.join(home.home, "cache"),
    XDG_RUNTIME_DIR: "",
    QTWEBENGINE_DISABLE_SANDBOX: "1",
    QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu",
    ZYRK_TEST_PAGE_HOOKS: "1",
    ...env,
  };
  if (debug) programEnv.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  else delete programEnv.QTWEBENGINE_REMOTE_DEBUGGING;
  const child = track(
    spawn(programPath, args, {
      cwd: cwd ?? path.join(home.home, "work"),
      env: programEnv,
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    }),
  );
  let log = "";
  child.stdout.on("data", (chunk) => (log += chunk));
  child.stderr.on("data", (chunk) => (log += chunk));
  // Kills the program and everything it started; resolves once it is gone.
  const stop = async () => {
    killGroup(child);
    await waitForExit(child, 10000).catch(() => {});
  };
  return { child, port, log: () => log, stop };
}

// Attaches to the program's page once it has loaded app://ui/. A page caught before its frames
// are known (a program just started) is attached to again.
export async function attach(port, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let browser;
    while (!browser) {
      try {
        browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
    const target = await browser.waitForTarget((t) => t.type() === "page" && t.url().startsWith("app://ui/"), {
      timeout: Math.max(1000, deadline - Date.now()),
    });
    const page = await target.page();
    try {
      page.mainFrame();
      return { browser, page };
    } catch (error) {
      await browser.disconnect();
      if (Date.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

// Top-level windows of the display with the program's title (or another, such as a question's),
// with their place on the screen.
export function programWindows(display, title = windowTitle) {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { env: { ...process.env, DISPLAY: display } }).toString();
  const windows = [];
  for (const line of tree.split("\n")) {
    if (!line.includes(`"${title}"`)) continue;
    const match = line.match(/(0x[0-9a-f]+)\s.*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
    if (match) windows.push({ id: match[1], width: Number(match[2]), height: Number(match[3]), x: Number(match[4]), y: Number(match[5]) });
  }
  return windows;
}

// A picture of the whole display, written to the build folder's screenshot folder.
export function screenshot(display, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, `${name}.png`);
  execFileSync("import", ["-window", "root", file], { env: { ...process.env, DISPLAY: display } });
  return file;
}

// The number of records the card file expands to: each card and each of its alternate arts.
export function expectedRecordCount() {
  const cards = JSON.parse(readFileSync(path.join(buildDir, "resources", "data.json"), "utf8"));
  return cards.reduce((sum, card) => sum + 1 + (card.alts?.length ?? 0), 0);
}

// What the X clipboard of a display holds as text; empty while it holds nothing (yet).
export function clipboardText(display) {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "ignore"] }).toString();
  } catch {
    return "";
  }
}

export async function waitFor(predicate, timeoutMs = 10000, what = "condition") {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A display, a fresh home and the program started on them with its page attached.
// prepare(home) may lay out files before the start; cwd(home) and env (or env(home)) name the
// start's folder and extra environment.
export async function openSession({ args = [], env = {}, prepare, cwd, waitForSelector } = {}) {
  const session = { display: await startDisplay(), home: makeHome() };
  session.close = async () => {
    await session.browser?.disconnect();
    await session.program?.stop();
    killProgramsOf(session.home); // a relaunched program runs detached
    session.display.stop();
    session.home.remove();
  };
  try {
    prepare?.(session.home);
    session.program = await launch({
      display: session.display.display,
      home: session.home,
      args,
      env: typeof env === "function" ? env(session.home) : env,
      cwd: cwd?.(session.home),
    });
    Object.assign(session, await attach(session.program.port));
    if (waitForSelector) await session.page.waitForSelector(waitForSelector, { timeout: 30000 });
  } catch (error) {
    await session.close();
    throw error;
  }
  return session;
}

// Stops the session's program and starts it again on the same home and display.
export async function restart(session, env = {}) {
  await session.browser.disconnect();
  await session.program.stop();
  session.program = await launch({ display: session.display.display, home: session.home, env });
  Object.assign(session, await attach(session.program.port));
  await session.page.waitForSelector("[data-testid=card-tile]");
}

// A development checkout in the home: checkout/frontend is the working folder and
// checkout/resources the card database (a link to the built one unless files are given).
export function devCheckout(home, files) {
  const checkout = path.join(home.home, "checkout");
  mkdirSync(path.join(checkout, "frontend"), { recursive: true });
  if (files) {
    mkdirSync(path.join(checkout, "resources"));
    for (const [name, content] of Object.entries(files)) writeFileSync(path.join(checkout, "resources", name), content);
  } else {
    symlinkSync(path.join(buildDir, "resources"), path.join(checkout, "resources"));
  }
  return path.join(checkout, "frontend");
}

// Programs started with this home folder, found through their environment (a relaunched
// program is not our child).
export function programsOf(home) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      const exe = readlinkSync(`/proc/${entry}/exe`);
      if (environ.includes(`HOME=${home.home}`) && exe === programPath) pids.push(Number(entry));
    } catch {
      /* gone, or not ours to read */
    }
  }
  return pids;
}

export function killProgramsOf(home) {
  for (const pid of programsOf(home)) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        /* gone */
      }
    }
  }
}
