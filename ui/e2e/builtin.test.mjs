// Browser tests over the documents the program ships: every page renders them, every logo and glyph drawn.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { baseReplies } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";
import { runProbe } from "./probes/index.mjs";

// The documents the program ships with, as the native side replies them.
const data = (name) => JSON.parse(readFileSync(new URL(`../../data/${name}`, import.meta.url), "utf8"));

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const brokenImages = (page) =>
  page.evaluate(() => [...document.images].filter((i) => i.complete && i.naturalWidth === 0).map((i) => i.src));

describe("built-in documents", () => {
  const models = data("models.json");
  const catalog = data("catalog.json");
  const replies = { ...baseReplies(), get_catalog: catalog, get_model_square: models };

  it("render on every page without errors, blocked loads or missing logos", async () => {
    const { page, bridge, errors, close } = await h.open({ replies });
    await page.getByText(`${models.models.length} 个可以免费调用的模型`, { exact: false }).waitFor();
    await page.getByRole("button", { name: "模型广场", exact: true }).click();
    await page.getByText(`可以免费调用的模型 ${models.models.length} 个`, { exact: false }).waitFor();
    assert.equal(await page.locator(".model-card").count(), models.models.length);
    await page.locator(".model-card").first().click();
    await page.getByRole("dialog").getByText("提供这个模型的供应商", { exact: false }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "供应商", exact: true }).click();
    await page.getByText(`收录 ${catalog.providers.length} 个供应商`, { exact: false }).waitFor();
    await page.getByLabel("只看能当 API 用的").uncheck();
    assert.equal(await page.locator(".provider-item").count(), catalog.providers.length);
    await page.waitForLoadState("networkidle");
    assert.deepEqual(await brokenImages(page), []);
    assert.deepEqual(await bridge.cspViolations(), []);
    assert.deepEqual(errors, []);
    await close();
  });

  // Debian's fonts-noto-cjk, named in the pages' font stack, draws them; without it they are empty boxes.
  it("draw every Chinese character on every page with a glyph", async () => {
    const { page, close } = await h.open({ replies });
    for (const name of ["首页", "模型广场", "供应商", "我的账号", "用量", "接入工具"]) {
      await page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: new RegExp(`^${name}`) }).click();
      await page.getByRole("heading", { level: 1, name }).waitFor();
      const glyphs = await runProbe(page, "missing-glyphs");
      assert.ok(glyphs.checked > 10, `${name}: ${glyphs.checked} characters checked`);
      assert.deepEqual(glyphs.missing, [], `${name}: characters without a glyph`);
    }
    await close();
  });
});
