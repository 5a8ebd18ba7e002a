// The page probes as source texts: the browser tests evaluate them in Chromium, the window smoke test
// (tests/desktop/smoke) runs the same files in the real window.
import { readFileSync } from "node:fs";

const source = (name) => readFileSync(new URL(`./${name}.js`, import.meta.url), "utf8");

/** Evaluates a probe in a Playwright page with the given argument. */
export function runProbe(page, name, arg = null) {
  return page.evaluate(`(${source(name)})(${JSON.stringify(arg)})`);
}
