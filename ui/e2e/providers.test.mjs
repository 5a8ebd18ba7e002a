// Browser tests of the providers page: filters and search, details and links, sign-up, keys, OpenRouter.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { account, baseReplies, catalog, provider } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const open = (options = {}) => h.open({ replies: baseReplies(), hash: "catalog", ...options });
const names = (page) => page.locator(".provider-name").allInnerTexts();
const row = (page, id) => page.locator(`li[data-provider="${id}"]`);
const OR_KEY = `sk-or-v1-${"a".repeat(64)}`;

describe("providers page", () => {
  it("lists, counts, filters and searches providers", async () => {
    const { page, errors, close } = await open();
    await page.getByText("收录 5 个供应商，你已添加 1 个 · 目录更新于 2026-07-01").waitFor();
    assert.deepEqual(await page.getByRole("tablist", { name: "地区" }).getByRole("tab").allInnerTexts(), ["全部4", "国内1", "海外3"]);
    assert.deepEqual(await page.locator(".provider-section h2").allInnerTexts(), ["国内供应商 1", "海外供应商 3"]);
    // verified first, higher score first; the unconfirmed provider last with its chip
    assert.deepEqual(await names(page), ["硅基流动", "Groq", "OpenRouter", "Rumor AI"]);
    assert.equal(await row(page, "rumor").locator(".chip").innerText(), "待核实");
    assert.equal(await row(page, "rumor").getByText("<b>not bold</b>").count(), 1);
    assert.equal(await row(page, "groq").locator(".chip").innerText(), "已添加");
    // quota cells: the first two with an amount, the sentence as tooltip; none with an amount: one cell
    const cells = row(page, "groq").locator(".quota-cell");
    assert.deepEqual(await cells.allInnerTexts(), ["1.44万\n次 / 天", "50万\ntokens / 天"]);
    assert.equal(await cells.first().getAttribute("title"), "每天 14,400 次");
    assert.equal(await row(page, "rumor").locator(".quota-cell").innerText(), "见供应商\n限额按供应商公布");
    // auto-paid warning
    assert.equal(await row(page, "siliconflow").getByTitle("免费额度用完后会自动转为付费，记得在供应商开启“用完即停”").count(), 1);

    await page.getByLabel("只看能当 API 用的").uncheck();
    assert.deepEqual(await page.getByRole("tab").allInnerTexts(), ["全部5", "国内2", "海外3"]);
    assert.equal(await row(page, "webonly").getByRole("button", { name: /添加 Key|一键开通/ }).count(), 0);
    await page.getByRole("tab", { name: "国内" }).click();
    assert.deepEqual(await names(page), ["硅基流动", "网页版"]);
    await page.getByRole("tab", { name: "全部" }).click();
    await page.getByPlaceholder("搜索供应商或模型，如 DeepSeek").fill("LLAMA-3.3-70B-versatile");
    assert.deepEqual(await names(page), ["Groq"]);
    await page.getByPlaceholder("搜索供应商或模型，如 DeepSeek").fill("不存在的东西");
    await page.getByText("没有符合条件的供应商。换个关键词，或者切到“全部”。").waitFor();
    assert.equal(await page.locator(".provider-section").count(), 0);
    assert.deepEqual(errors, []);
    await close();
  });

  it("expands a provider into its details and opens links through the shell", async () => {
    const { page, bridge, close } = await open();
    await row(page, "groq").getByText("很快的推理").click();
    const detail = row(page, "groq").locator(".provider-detail");
    await detail.waitFor();
    assert.equal(await page.locator(".provider-detail").count(), 1);
    assert.match(await detail.innerText(), /额度用完后\s*用完即停，每日刷新/);
    assert.match(await detail.innerText(), /接口地址\s*https:\/\/api.groq.com\/openai\/v1/);
    assert.match(await detail.innerText(), /最后核实\s*2026-06-01/);
    await detail.getByRole("tab", { name: /免费/ }).waitFor();
    assert.equal(await detail.locator(".model-lines li").count(), 12);
    await detail.getByRole("button", { name: "展开全部 15 个" }).click();
    assert.equal(await detail.locator(".model-lines li").count(), 15);
    await detail.getByRole("tab", { name: /付费/ }).click();
    assert.equal(await detail.locator(".model-lines li").innerText(), "groq/paid-one\n$0.5 / $1.5");
    await detail.getByText("价格为每百万输入 / 输出 tokens 的美元标价，仅供参考。").waitFor();
    await detail.getByRole("tab", { name: /免费/ }).click();
    assert.equal(await detail.locator(".model-lines li").count(), 12);

    await detail.getByRole("button", { name: "官方依据" }).first().click();
    await detail.getByRole("button", { name: "禁止转售" }).click();
    await detail.getByRole("button", { name: "打开 Key 页面" }).click();
    await detail.getByRole("button", { name: "去注册" }).click();
    await row(page, "groq").getByRole("button", { name: "去 Groq 注册" }).click();
    assert.deepEqual((await bridge.calls("open_url")).map((c) => c.args.url), [
      "https://evidence.test/limits", "https://groq.test/terms", "https://console.groq.com/keys",
      "https://x.test/signup", "https://x.test/signup",
    ]);
    assert.equal(await page.locator(".provider-detail").count(), 1, "action buttons do not toggle the row");
    // links are buttons that ask the shell; the page itself never navigates
    assert.equal(await page.locator("a[href]").count(), 0);
    assert.equal(new URL(page.url()).hash, "#catalog");

    // another provider replaces the open one; its details show requirements and blocked regions
    await row(page, "siliconflow").getByRole("button", { name: "详情" }).click();
    const sf = row(page, "siliconflow").locator(".provider-detail");
    await sf.getByText("免费额度用完后会自动转为付费。添加前先在供应商控制台开启“用完即停”之类的保护。").waitFor();
    assert.match(await sf.innerText(), /注册要求\s*大陆手机号、实名（需要大陆手机号）/);
    assert.match(await sf.innerText(), /不支持地区\s*美国/);
    assert.match(await sf.innerText(), /额度用完后\s*用完自动转付费，不再补充/);
    assert.equal(await page.locator(".provider-detail").count(), 1);
    await sf.getByRole("button", { name: "纠错" }).click();
    await page.getByRole("dialog", { name: "提交 / 纠错" }).waitFor();
    await page.keyboard.press("Escape");

    // a provider that is only a name was never verified: no date line
    await page.getByLabel("只看能当 API 用的").uncheck();
    await row(page, "webonly").getByRole("button", { name: "详情" }).click();
    const web = row(page, "webonly").locator(".provider-detail");
    await web.getByText("注册要求").waitFor();
    assert.doesNotMatch(await web.innerText(), /最后核实/);
    await close();
  });

  it("leads to the sign-up page, else to the homepage saying so, else offers no sign-up button", async () => {
    const noSignup = { url: "", requires: [], regions_blocked: [], notes: null };
    const providers = [
      ...catalog.providers,
      provider({ id: "homeonly", name: "HomeOnly", homepage: "https://home.test/", signup: noSignup }),
      provider({ id: "nolink", name: "NoLink", homepage: "", signup: noSignup }),
    ];
    const { page, bridge, close } = await open({ replies: { ...baseReplies(), get_catalog: { ...catalog, providers } } });
    const home = row(page, "homeonly");
    await home.getByRole("button", { name: "去 HomeOnly 官网" }).click();
    await home.getByRole("button", { name: "详情" }).click();
    await home.getByText("目录里还没有注册地址，先打开官网").waitFor();
    await home.locator(".provider-detail").getByRole("button", { name: "去官网" }).click();
    assert.equal(await home.getByRole("button", { name: /注册/ }).count(), 0);

    const none = row(page, "nolink");
    await none.getByRole("button", { name: "详情" }).click();
    await none.locator(".provider-detail").waitFor();
    assert.equal(await none.getByRole("button", { name: /注册|官网/ }).count(), 0);
    // the row keeps its buttons in line with the others
    const x = async (id) => (await row(page, id).getByRole("button", { name: "添加 Key" }).boundingBox()).x;
    assert.equal(await x("nolink"), await x("groq"));
    assert.deepEqual((await bridge.calls("open_url")).map((c) => c.args.url), ["https://home.test/", "https://home.test/"]);
    await close();
  });

  it("adds a key through the dialog", async () => {
    const { page, bridge, errors, close } = await open();
    await row(page, "groq").getByRole("button", { name: "添加 Key" }).click();
    const dialog = page.getByRole("dialog", { name: "添加 Groq" });
    const key = dialog.getByPlaceholder("粘贴在供应商上创建的 Key");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("type")), "password");
    assert.equal(await dialog.getByRole("button", { name: "保存 Key" }).isDisabled(), true);
    await key.fill("not-a-groq-key");
    await dialog.getByText("格式和 Groq 的 Key 不太一样，确认没有贴错。").waitFor();
    const address = dialog.locator("input.mono");
    assert.equal(await address.inputValue(), "https://api.groq.com/openai/v1");
    await address.fill("https://evil.test/ACCOUNT_ID/v1");
    await dialog.getByText("把地址里的 ACCOUNT_ID 换成你的账户 ID。").waitFor();
    await dialog.getByText("Key 会发到这个地址，只能改成 Groq 自己域名下的地址。").waitFor();

    await bridge.setFail("add_account", "接口地址必须在 api.groq.com 或 groq.com 域名下；Key 会发到这个地址");
    await dialog.getByRole("button", { name: "保存 Key" }).click();
    await dialog.getByRole("alert").filter({ hasText: "接口地址必须在 api.groq.com 或 groq.com 域名下" }).waitFor();
    assert.deepEqual((await bridge.calls("add_account"))[0].args, {
      providerId: "groq", key: "not-a-groq-key", baseUrl: "https://evil.test/ACCOUNT_ID/v1",
    });

    // changing the address back sends no address; the format hint never blocks saving
    await address.fill("https://api.groq.com/openai/v1");
    await bridge.setReply("add_account", account({ id: "groq-2", label: "Groq" }));
    await bridge.setReply("list_accounts", [account({}), account({ id: "groq-2" })]);
    const before = (await bridge.calls("list_accounts")).length;
    await dialog.getByRole("button", { name: "保存 Key" }).click();
    await page.getByRole("status").filter({ hasText: "已添加 Groq，Key 已存入系统钥匙串" }).waitFor();
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.deepEqual((await bridge.calls("add_account"))[1].args, { providerId: "groq", key: "not-a-groq-key", baseUrl: null });
    assert.equal((await bridge.calls("list_accounts")).length, before + 1);
    await page.getByRole("button", { name: "我的账号 2" }).waitFor();

    // Escape closes without saving and forgets the key
    await row(page, "groq").getByRole("button", { name: "添加 Key" }).click();
    assert.equal(await page.getByPlaceholder("粘贴在供应商上创建的 Key").inputValue(), "");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await close();
  });

  it("finishes a save of a dialog closed meanwhile without closing the dialog opened since", async () => {
    const { page, bridge, errors, close } = await open({ hold: ["add_account"] });
    await bridge.setReply("add_account", account({ id: "groq-2", label: "Groq" }));
    await row(page, "groq").getByRole("button", { name: "添加 Key" }).click();
    await page.getByPlaceholder("粘贴在供应商上创建的 Key").fill("gsk_first0123456789abcdefghij");
    await page.getByRole("button", { name: "保存 Key" }).click();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await row(page, "groq").getByRole("button", { name: "添加 Key" }).click();
    const key = page.getByPlaceholder("粘贴在供应商上创建的 Key");
    await key.fill("gsk_second0123456789abcdefghij");
    await bridge.release("add_account");
    await page.getByRole("status").filter({ hasText: "已添加 Groq，Key 已存入系统钥匙串" }).waitFor();
    assert.equal(await page.getByRole("dialog").count(), 1);
    assert.equal(await key.inputValue(), "gsk_second0123456789abcdefghij");
    assert.equal((await bridge.calls("add_account")).length, 1);
    assert.deepEqual(errors, []);
    await close();
  });

  it("connects OpenRouter in one click and then shows it as connected", async () => {
    const { page, bridge, close } = await open({ hold: ["connect_openrouter"] });
    const button = row(page, "openrouter").getByRole("button", { name: "一键开通" });
    await button.click();
    const waiting = row(page, "openrouter").getByRole("button", { name: "等待浏览器授权" });
    assert.equal(await waiting.isDisabled(), true);
    await bridge.setReply("connect_openrouter", account({ id: "openrouter", provider_id: "openrouter", label: "OpenRouter" }));
    await bridge.setReply("list_accounts", [account({}), account({ id: "openrouter", provider_id: "openrouter", label: "OpenRouter" })]);
    await bridge.release("connect_openrouter");
    await page.getByRole("status").filter({ hasText: "已添加 OpenRouter，Key 已存入系统钥匙串" }).waitFor();
    const done = row(page, "openrouter").getByRole("button", { name: "已开通" });
    assert.equal(await done.isDisabled(), true);
    assert.equal(await done.getAttribute("title"), "已开通。供应商条款不允许一人多个账号");
    // its detail still offers pasting a key
    await row(page, "openrouter").getByRole("button", { name: "详情" }).click();
    await row(page, "openrouter").getByRole("button", { name: "粘贴 Key" }).waitFor();
    await close();

    const failing = await open({ fail: { connect_openrouter: "等待授权超时" } });
    await row(failing.page, "openrouter").getByRole("button", { name: "一键开通" }).click();
    await failing.page.getByRole("status").filter({ hasText: "授权没有完成：等待授权超时" }).waitFor();
    assert.equal(await row(failing.page, "openrouter").getByRole("button", { name: "一键开通" }).isEnabled(), true);
    await failing.close();
  });

  it("updates the catalog from the header button", async () => {
    const { page, bridge, close } = await open();
    await page.getByText("收录 5 个供应商", { exact: false }).waitFor();
    await bridge.setFail("get_catalog", "服务器不可用：HTTP 404");
    await page.getByRole("button", { name: "更新目录" }).click();
    await page.getByRole("status").filter({ hasText: "更新失败：服务器不可用：HTTP 404" }).waitFor();
    const { catalog } = await import("./fixtures.mjs");
    await bridge.setReply("get_catalog", { ...catalog, generated_at: "2026-08-09T00:00:00Z", providers: catalog.providers.slice(0, 2) });
    await page.getByRole("button", { name: "更新目录" }).click();
    await page.getByRole("status").filter({ hasText: "目录已更新" }).waitFor();
    await page.getByText("收录 2 个供应商，你已添加 1 个 · 目录更新于 2026-08-09").waitFor();
    assert.deepEqual((await bridge.calls("get_catalog")).map((c) => c.args), [{ refresh: false }, { refresh: true }, { refresh: true }]);
    await close();

    const loading = await h.open({ replies: baseReplies(), hash: "catalog", hold: ["get_catalog"] });
    await loading.page.getByText("正在加载目录…").waitFor();
    assert.equal(await loading.page.getByText("没有符合条件的供应商", { exact: false }).count(), 0);
    await loading.close();
  });
});
