// Browser tests of the accounts page: the list with meters and pauses, each account's actions, an empty list.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { keepScreenshot } from "./artifacts.mjs";
import { account, baseReplies, usageRow } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const nine = Array.from({ length: 9 }, (_, i) => `model-${i + 1}`);
const limit = (over) => ({ label: "1000 requests / day", unit: "requests", used: 0, cap: 900, amount: 1000, resets_at: null, ...over });
const accounts = [
  account({ id: "groq", label: "Groq", models: nine }),
  account({
    id: "openrouter", provider_id: "openrouter", label: "<b>OpenRouter</b>", base_url: "https://openrouter.ai/api/v1",
    enabled: false, margin: 0.85, model_suffix: ":free",
  }),
];
// The pause ends later on the day the page is opened (its clock is set to that morning).
const pausedUntil = new Date(2026, 6, 1, 9, 5);
const usage = [
  usageRow({
    account_id: "groq", blocked_until: pausedUntil.toISOString(), blocked_reason: "429 限流",
    limits: [limit({ used: 450 }), limit({ label: "30 requests / minute", used: 30, cap: 27 }), limit({ label: "x / hour" })],
  }),
  usageRow({ account_id: "openrouter", label: "OpenRouter" }),
];
const changes = { set_enabled: null, set_margin: null, move_account: null, remove_account: null };

const open = (over = {}, options = {}) =>
  h.open({ replies: { ...baseReplies(), list_accounts: accounts, usage, ...changes, ...over }, hash: "accounts", ...options });
const row = (page, id) => page.locator(`li[data-account="${id}"]`);

describe("accounts page", () => {
  it("lists accounts with their state, and meters and pauses once usage arrives", async () => {
    const { page, bridge, errors, close } = await open({}, { hold: ["usage"], clock: new Date(2026, 6, 1, 8, 0).getTime() });
    await row(page, "groq").waitFor();
    // before the first usage reply
    assert.equal(await page.getByText("按供应商计量").count(), 2);
    assert.equal(await page.locator(".chip.tone-danger").count(), 0);
    await bridge.release("usage");
    const groq = row(page, "groq");
    const chip = groq.locator(".chip.tone-danger");
    await chip.waitFor();
    assert.equal(await chip.innerText(), "暂停到 09:05");
    assert.equal(await chip.getAttribute("title"), "429 限流");
    assert.equal(await groq.locator(".meter").count(), 2);
    assert.match(await groq.innerText(), /https:\/\/api\.groq\.com\/openai\/v1 · 9 个模型/);

    const or = row(page, "openrouter");
    assert.equal(await or.locator(".account-label").innerText(), "<b>OpenRouter</b>");
    assert.match(await or.innerText(), /模型列表未获取（只用 :free 结尾的免费模型）/);
    assert.equal(await or.getByText("已停用").count(), 1);
    assert.equal(await or.getByText("按供应商计量").count(), 1);
    // a disabled row is dimmed but its switch and buttons are not
    const opacity = (l) => l.evaluate((e) => getComputedStyle(e).opacity);
    assert.equal(await opacity(or.locator(".account-body")), "0.5");
    assert.equal(await opacity(or.locator(".account-actions")), "1");
    assert.equal(await or.getByRole("checkbox", { name: "启用" }).isChecked(), false);
    assert.equal(await or.locator("label.toggle").getAttribute("title"), "启用这个账号");
    assert.equal(await groq.locator("label.toggle").getAttribute("title"), "停用这个账号");

    // one open row at a time; the actions never toggle it
    await groq.locator(".account-names").click();
    await groq.locator(".account-detail").waitFor();
    assert.match(await groq.locator(".account-detail").innerText(), /model-1、model-2、model-3、model-4、model-5、model-6、model-7、model-8 等 9 个/);
    assert.match(await groq.locator(".account-detail").innerText(), /groq\/<供应商上的模型名>/);
    await or.getByRole("button", { name: "设置" }).click();
    await or.locator(".account-detail").waitFor();
    assert.equal(await page.locator(".account-detail").count(), 1);
    assert.match(await or.locator(".account-detail").innerText(), /还没有获取，点右上方的“测试连接”获取/);
    // an off-menu margin is one more option, selected
    const select = or.getByRole("combobox", { name: "本地上限" });
    assert.deepEqual(await select.locator("option").allInnerTexts(), ["50%", "70%", "80%", "85%", "90%", "95%", "100%"]);
    assert.equal(await select.evaluate((s) => s.selectedOptions[0].text), "85%");
    await keepScreenshot(page, "accounts");
    await or.getByRole("button", { name: "收起" }).click();
    assert.equal(await page.locator(".account-detail").count(), 0);
    assert.deepEqual(errors, []);
    await close();
  });

  it("sends test, switch, margin, move and delete and reloads the list after success only", async () => {
    const { page, bridge, close } = await open({ test_account: "连接正常，可用模型 9 个" });
    const groq = row(page, "groq");
    await groq.waitFor();
    const reloads = async () => (await bridge.calls("list_accounts")).length;
    assert.equal(await reloads(), 1);

    await groq.getByRole("button", { name: "测试连接" }).click();
    await page.getByRole("status").filter({ hasText: "连接正常，可用模型 9 个" }).waitFor();
    assert.equal(await page.locator(".account-detail").count(), 0);
    await page.waitForFunction(() => window.__qnCalls.filter((c) => c.cmd === "list_accounts").length === 2);
    await bridge.setFail("test_account", "获取模型列表失败：HTTP status client error (401 Unauthorized) for url (https://api.groq.com/openai/v1/models)");
    await groq.getByRole("button", { name: "测试连接" }).click();
    const failed = page.getByRole("status").filter({ hasText: "获取模型列表失败：HTTP status client error (401 Unauthorized)" });
    await failed.waitFor();
    assert.match(await failed.getAttribute("class"), /error/);
    assert.equal(await reloads(), 2);

    await groq.getByRole("checkbox", { name: "启用" }).click();
    await page.waitForFunction(() => window.__qnCalls.filter((c) => c.cmd === "list_accounts").length === 3);
    await bridge.setFail("set_enabled", "Read-only file system (os error 30)");
    await groq.getByRole("checkbox", { name: "启用" }).click();
    await page.waitForTimeout(50);
    assert.equal(await groq.getByRole("checkbox", { name: "启用" }).isChecked(), true);
    assert.equal(await reloads(), 3);

    await groq.getByRole("button", { name: "设置" }).click();
    await groq.getByRole("combobox", { name: "本地上限" }).selectOption({ label: "95%" });
    await groq.getByRole("button", { name: "上移" }).click();
    await groq.getByRole("button", { name: "下移" }).click();
    await page.waitForFunction(() => window.__qnCalls.filter((c) => c.cmd === "list_accounts").length === 6);

    // deleting asks first; declining sends nothing
    const questions = [];
    page.once("dialog", (d) => (questions.push(d.message()), d.dismiss()));
    await groq.getByRole("button", { name: "删除账号" }).click();
    page.once("dialog", (d) => (questions.push(d.message()), d.accept()));
    await groq.getByRole("button", { name: "删除账号" }).click();
    await page.waitForFunction(() => window.__qnCalls.filter((c) => c.cmd === "list_accounts").length === 7);
    assert.deepEqual(questions, Array(2).fill("删除 Groq（groq）？这台电脑上保存的 Key 和用量记录会一起删除。"));

    const sent = (await bridge.calls()).filter((c) => !["list_accounts", "usage", "get_catalog", "gateway_info", "app_info"].includes(c.cmd) && !c.cmd.startsWith("plugin:"));
    assert.deepEqual(sent, [
      { cmd: "test_account", args: { id: "groq" } },
      { cmd: "test_account", args: { id: "groq" } },
      { cmd: "set_enabled", args: { id: "groq", enabled: false } },
      { cmd: "set_enabled", args: { id: "groq", enabled: false } },
      { cmd: "set_margin", args: { id: "groq", margin: 0.95 } },
      { cmd: "move_account", args: { id: "groq", delta: -1 } },
      { cmd: "move_account", args: { id: "groq", delta: 1 } },
      { cmd: "remove_account", args: { id: "groq" } },
    ]);
    await close();
  });

  it("wraps a long label without a break inside its row", async () => {
    const label = `Provider${"W".repeat(160)}`;
    const { page, close } = await open(
      { list_accounts: [account({ label })], usage: [usageRow({ label, limits: [limit({})] })] },
      { viewport: { width: 900, height: 600 } },
    );
    const groq = row(page, "groq");
    await groq.locator(".meter").waitFor();
    const box = async (selector) => groq.locator(selector).first().boundingBox();
    const title = await box(".account-label");
    const meters = await box(".account-meters");
    assert.ok(title.x + title.width <= meters.x, `the label reaches ${title.x + title.width}, the meters start at ${meters.x}`);
    const main = await page.locator("main").evaluate((m) => [m.scrollWidth, m.clientWidth]);
    assert.ok(main[0] <= main[1], `the page scrolls sideways: ${main}`);
    await close();
  });

  it("shows the empty state that leads to the providers", async () => {
    const { page, close } = await open({ list_accounts: [], usage: [] });
    await page.getByRole("heading", { name: "还没有账号" }).waitFor();
    assert.equal(await page.getByText("在“供应商”里一键开通 OpenRouter，或者去供应商注册后粘贴 Key。").count(), 1);
    await page.getByRole("button", { name: "浏览供应商" }).click();
    await page.getByRole("heading", { level: 1, name: "供应商" }).waitFor();
    await page.getByRole("button", { name: /^我的账号/ }).click();
    await page.getByRole("button", { name: "添加账号" }).click();
    assert.equal(new URL(page.url()).hash, "#catalog");
    await close();
  });
});
