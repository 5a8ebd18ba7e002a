// Shared setup of the browser tests: a loopback static server over dist/, one headless Chromium,
// and pages with a fake shell bridge that records calls and answers, fails or holds them.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const dist = fileURLToPath(new URL("../dist", import.meta.url));
const types = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml",
  ".png": "image/png", ".woff2": "font/woff2", ".json": "application/json",
};

const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: http://ipc.localhost";

function startServer() {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = normalize(join(dist, path));
    if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, "index.html");
    const headers = { "content-type": types[extname(file)] ?? "application/octet-stream" };
    // The policy the shell sends with the page.
    if (file.endsWith(".html")) headers["content-security-policy"] = POLICY;
    res.writeHead(200, headers);
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

/** Starts server and browser for one test file; returns { open, close }. */
export async function startHarness() {
  if (!existsSync(join(dist, "index.html"))) throw new Error("ui/dist is missing: run npm run build first");
  const server = await startServer();
  const base = `http://127.0.0.1:${server.address().port}`;
  // launch() gives every run a fresh temporary profile of its own.
  const browser = await chromium.launch({
    executablePath: process.env.QN_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });

  /**
   * Opens the page with a fake bridge. Options: replies {cmd: value}, fail {cmd: text},
   * hold [cmd...] (answered when the test calls release; bridge.hold holds one more later), hash,
   * platform, noShell, clock (install a fake clock first), viewport.
   */
  async function open(options = {}) {
    const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e));
    if (options.clock) {
      // Time moves only when a test says so.
      const start = options.clock === true ? Date.now() : options.clock;
      await page.clock.install({ time: start });
      await page.clock.pauseAt(start + 5000);
    }
    await page.addInitScript(fakeBridge, {
      replies: options.replies ?? {},
      fail: options.fail ?? {},
      hold: options.hold ?? [],
      platform: options.platform ?? null,
      noShell: !!options.noShell,
    });
    await page.goto(`${base}/${options.hash ? `#${options.hash}` : ""}`);
    const bridge = {
      calls: (cmd) => page.evaluate((c) => window.__qnCalls.filter((x) => !c || x.cmd === c), cmd ?? null),
      setReply: (cmd, value) => page.evaluate(([c, v]) => { delete window.__qnFake.fail[c]; window.__qnFake.replies[c] = v; }, [cmd, value]),
      setFail: (cmd, text) => page.evaluate(([c, t]) => { window.__qnFake.fail[c] = t; }, [cmd, text]),
      hold: (cmd) => page.evaluate((c) => void window.__qnFake.hold.push(c), cmd),
      release: (cmd) => page.evaluate((c) => window.__qnRelease(c), cmd),
      clipboard: () => page.evaluate(() => window.__qnClipboard),
      cspViolations: () => page.evaluate(() => window.__qnCsp),
      emit: (event, payload) => page.evaluate(([e, p]) => window.__QN_IPC__.emit(e, p), [event, payload]),
    };
    return { page, bridge, errors, close: () => context.close() };
  }

  async function close() {
    await browser.close();
    await new Promise((r) => server.close(r));
  }

  return { open, close, base };
}

// Runs inside the page before its scripts.
function fakeBridge(config) {
  window.__qnCalls = [];
  window.__qnFake = config;
  window.__qnClipboard = [];
  window.__qnCsp = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__qnCsp.push(`${e.violatedDirective} ${e.blockedURI}`));
  const held = {};
  window.__qnRelease = (cmd) => {
    for (const resolve of held[cmd] ?? []) resolve();
    held[cmd] = [];
  };
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text) => void window.__qnClipboard.push(text) },
  });
  if (config.platform) Object.defineProperty(navigator, "platform", { configurable: true, get: () => config.platform });
  if (config.noShell) return;
  const answer = (cmd) => {
    const f = window.__qnFake;
    if (Object.hasOwn(f.fail, cmd)) return JSON.stringify({ error: f.fail[cmd] });
    if (Object.hasOwn(f.replies, cmd)) return JSON.stringify({ ok: f.replies[cmd] });
    if (cmd === "plugin:event|listen") return JSON.stringify({ ok: 7 });
    if (cmd === "plugin:window|is_maximized") return JSON.stringify({ ok: false });
    if (cmd.startsWith("plugin:") || cmd === "open_url") return JSON.stringify({ ok: null });
    return JSON.stringify({ error: `Command ${cmd} not found` });
  };
  window.webkit = {
    messageHandlers: {
      qn: {
        postMessage(text) {
          const { cmd, args } = JSON.parse(text);
          window.__qnCalls.push({ cmd, args });
          if (window.__qnFake.hold.includes(cmd)) {
            return new Promise((resolve) => (held[cmd] ??= []).push(() => resolve(answer(cmd))));
          }
          return Promise.resolve(answer(cmd));
        },
      },
    },
  };
}
