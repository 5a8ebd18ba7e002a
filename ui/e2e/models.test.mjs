// Browser tests of the home page's rows and the model square: merging, filters, refresh and the model dialog.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { account, baseReplies, square } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";
import { runProbe } from "./probes/index.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const cardTitles = (scope) => scope.locator(".model-title").allInnerTexts();

describe("home page", () => {
  it("shows the four rows and opens the square from them", async () => {
    const { page, bridge, errors, close } = await h.open({ replies: baseReplies() });
    await page.getByText("agent 实时检查国内外最新的免费 Token · 5 个可以免费调用的模型 · 更新于 2026-07-02").waitFor();
    const row = (title) => page.locator("section.home-row").filter({ has: page.getByRole("heading", { name: title }) });
    assert.deepEqual(await cardTitles(row("免费好模型")), ["DeepSeek / DeepSeek V4.1 Flash", "Meta / Llama 3.3 70B", "Qwen3 VL", "Acme / Premium"]);
    assert.deepEqual(await cardTitles(row("推荐供应商")), ["Groq", "OpenRouter", "硅基流动"]);
    assert.deepEqual(await cardTitles(row("新模型")), ["DeepSeek / DeepSeek V4.1 Flash", "Z.ai / GLM 5"]);
    assert.deepEqual(await cardTitles(row("不限期免费")), ["Meta / Llama 3.3 70B", "Z.ai / GLM 5"]);
    const llama = row("免费好模型").locator(".model-card").nth(1);
    assert.equal(await llama.locator(".model-providers").innerText(), "Groq、OpenRouter 等 3 个供应商");
    assert.deepEqual(await row("免费好模型").locator(".model-card").first().locator(".tag").allInnerTexts(), ["免费", "工具调用", "128K"]);
    assert.equal((await row("推荐供应商").locator(".provider-card").first().innerText()).replace(/\n+/g, "\n"), "Groq\n模型 16 个（免费 15 · 付费 1）\n每天 14,400 次");
    assert.deepEqual((await bridge.calls("get_model_square")).map((c) => c.args), [{ refresh: false }]);

    await row("免费好模型").locator(".model-card").nth(2).click();
    const dialog = page.getByRole("dialog", { name: "Qwen3 VL" });
    await dialog.waitFor();
    assert.equal(new URL(page.url()).hash, "#models");
    await dialog.getByRole("button", { name: "关闭" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.getByLabel("排序").inputValue(), "heat");
    assert.equal(await page.getByLabel("调用方式").inputValue(), "all");

    await page.getByRole("button", { name: "首页" }).click();
    await row("不限期免费").getByRole("button", { name: "查看全部" }).click();
    await page.getByRole("heading", { level: 1, name: "模型广场" }).waitFor();
    assert.equal(await page.getByLabel("调用方式").inputValue(), "free");
    assert.deepEqual(await cardTitles(page.locator(".model-grid")), ["DeepSeek / DeepSeek V4.1 Flash", "Meta / Llama 3.3 70B", "Qwen3 VL", "Z.ai / GLM 5"]);
    await page.getByRole("button", { name: "首页" }).click();
    await row("新模型").getByRole("button", { name: "查看全部" }).click();
    await page.getByLabel("排序").locator("option:checked").filter({ hasText: "最新上线" }).waitFor({ state: "attached" });
    await page.getByRole("button", { name: "首页" }).click();
    await row("推荐供应商").getByRole("button", { name: "查看全部" }).click();
    await page.getByRole("heading", { level: 1, name: "供应商" }).waitFor();
    assert.deepEqual(errors, []);
    await close();
  });

  it("stays loading after a failure and shows provider ids without a catalog", async () => {
    const failed = await h.open({ replies: baseReplies(), fail: { get_model_square: "expected value at line 1 column 1" } });
    await failed.page.getByRole("status").filter({ hasText: "expected value at line 1 column 1" }).waitFor();
    assert.equal(await failed.page.locator(".page-sub").innerText(), "正在加载…");
    await failed.close();

    const bare = await h.open({ replies: baseReplies(), fail: { get_catalog: "no catalog" } });
    const row = bare.page.locator("section.home-row").filter({ hasText: "推荐供应商" });
    await row.getByRole("button", { name: "查看全部" }).waitFor();
    assert.equal(await row.locator(".provider-card").count(), 0);
    assert.equal(await bare.page.locator(".model-card .model-providers").first().innerText(), "siliconflow");
    await bare.close();
  });
});

describe("model square", () => {
  const withAccounts = () => ({
    ...baseReplies(),
    list_accounts: [account({ id: "openrouter", provider_id: "openrouter", label: "OpenRouter" }), account({ id: "groq", enabled: false })],
    list_models: [{ id: "deepseek/deepseek-v4.1-flash:free", accounts: ["openrouter"] }],
  });

  it("merges the user's models and copies a model name from the dialog", async () => {
    const { page, bridge, errors, close } = await h.open({ replies: withAccounts(), hash: "models" });
    await page.getByText("可以免费调用的模型 5 个 · 更新于 2026-07-02").waitFor();
    const deepseek = page.locator(".model-card").filter({ hasText: "DeepSeek V4.1 Flash" });
    await deepseek.getByText("可直接用").waitFor();
    assert.equal(await deepseek.locator(".ribbon").count(), 1);
    assert.equal(await page.locator(".model-card").filter({ hasText: "GLM 5" }).getByText("可直接用").count(), 0);
    assert.equal(await page.locator(".model-card").filter({ hasText: "Premium" }).locator(".model-card-desc").innerText(), "暂无介绍。");

    await deepseek.click();
    const dialog = page.getByRole("dialog", { name: "DeepSeek V4.1 Flash" });
    await dialog.getByText("提供这个模型的供应商 2").waitFor();
    assert.equal(await dialog.getByText("（简介来自 models.dev）").count(), 1);
    assert.equal(await dialog.locator("dd").first().innerText(), "131,072 tokens");
    const rows = dialog.locator(".offer-row");
    assert.match(await rows.nth(0).innerText(), /硅基流动\s*免费[\s\S]*新用户活动|硅基流动\s*免费[\s\S]*一次性 14 元/);
    assert.match(await rows.nth(1).innerText(), /OpenRouter\s*你的账号可用\s*deepseek\/deepseek-v4.1-flash:free/);
    await rows.nth(1).getByRole("button", { name: "复制模型名" }).click();
    await page.getByRole("status").filter({ hasText: "已复制模型名 deepseek/deepseek-v4.1-flash:free" }).waitFor();
    assert.deepEqual(await bridge.clipboard(), ["deepseek/deepseek-v4.1-flash:free"]);
    await dialog.getByRole("button", { name: "deepseek-ai/DeepSeek-V4.1-Flash" }).click();
    assert.deepEqual((await bridge.calls("open_url")).map((c) => c.args), [{ url: "https://huggingface.co/deepseek-ai/DeepSeek-V4.1-Flash" }]);

    assert.deepEqual(await bridge.cspViolations(), []);
    await rows.nth(0).getByRole("button", { name: "去开通" }).click();
    await page.getByRole("heading", { level: 1, name: "供应商" }).waitFor();
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.deepEqual(errors, []);
    await close();
  });

  it("filters, orders, refreshes and asks for the user's models again when accounts change", async () => {
    const { page, bridge, close } = await h.open({ replies: withAccounts(), hash: "models" });
    const grid = page.locator(".model-grid");
    await grid.waitFor();
    assert.deepEqual(await page.getByLabel("供应商").locator("option").allInnerTexts(), ["全部供应商", "硅基流动", "OpenRouter", "Groq", "paidhost"]);
    await page.getByRole("tab", { name: "视觉" }).click();
    assert.deepEqual(await cardTitles(grid), ["Qwen3 VL"]);
    await page.getByRole("tab", { name: "全部" }).click();
    await page.getByLabel("供应商").selectOption("groq");
    assert.deepEqual(await cardTitles(grid), ["Meta / Llama 3.3 70B", "Z.ai / GLM 5"]);
    await page.getByLabel("排序").selectOption("new");
    assert.deepEqual(await cardTitles(grid), ["Z.ai / GLM 5", "Meta / Llama 3.3 70B"]);
    await page.getByPlaceholder("搜索模型名称").fill("nothing-like-this");
    await page.getByText("没有符合条件的模型。").waitFor();
    await page.getByPlaceholder("搜索模型名称").fill(" ACME ");
    await page.getByLabel("供应商").selectOption("all");
    assert.deepEqual(await cardTitles(grid), ["Acme / Premium"]);
    await page.getByLabel("调用方式").selectOption("free");
    await page.getByText("没有符合条件的模型。").waitFor();

    const fresh = square();
    fresh.generated_at = "2026-08-01T00:00:00Z";
    await bridge.setReply("get_model_square", fresh);
    await page.getByRole("button", { name: "更新" }).click();
    await page.getByRole("status").filter({ hasText: "模型列表已更新" }).waitFor();
    await page.getByText("更新于 2026-08-01", { exact: false }).waitFor();
    assert.deepEqual((await bridge.calls("get_model_square")).map((c) => c.args), [{ refresh: false }, { refresh: true }]);

    // asked when the page mounts and again when the frame's account list arrives
    assert.equal((await bridge.calls("list_models")).length, 2);
    // a failed list merges nothing
    await bridge.setFail("list_models", "boom");
    await page.getByRole("button", { name: "供应商" }).click();
    await page.getByRole("button", { name: "模型广场" }).click();
    await page.locator(".model-card").filter({ hasText: "DeepSeek V4.1 Flash" }).click();
    await page.getByRole("dialog").getByText("提供这个模型的供应商 1").waitFor();
    assert.equal((await bridge.calls("list_models")).length, 3);
    await close();
  });

  it("opens the correction form for a model over its dialog, which it dims", async () => {
    const { page, close } = await h.open({ replies: baseReplies(), hash: "models" });
    await page.locator(".model-card").filter({ hasText: "GLM 5" }).click();
    await page.getByRole("dialog", { name: "GLM 5" }).getByRole("button", { name: "纠错" }).click();
    await page.getByRole("dialog", { name: "提交 / 纠错" }).waitFor();
    const stacked = await runProbe(page, "stacked-dialogs");
    assert.equal(stacked.dimmed, true, JSON.stringify(stacked));
    await close();
  });
});
