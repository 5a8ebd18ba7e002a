// Screenshots of the browser tests, kept under ui/test-results/ for a human to look at.
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";

const dir = fileURLToPath(new URL("../test-results/", import.meta.url));

export async function keepScreenshot(page, name) {
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: `${dir}${name}.png`, fullPage: true });
}
