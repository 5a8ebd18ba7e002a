// Browser tests of the integration page: the key masked and copied, the launch lines, port and key changes.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { keepScreenshot } from "./artifacts.mjs";
import { baseReplies, catalog, gateway } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const KEY = "qn-0123456789abcdef0123456789abcdef0123";
const gw = { ...gateway, api_key: KEY };
const anthropic = (id, name) => ({
  ...catalog.providers[0], id, name, name_zh: null,
  api: { protocol: ["openai", "anthropic"], base_url: `https://${id}.test/v1`, anthropic_base_url: `https://${id}.test/anthropic`, free_models: [], free_model_rule: null },
});
const withClaude = (n) => ({ ...catalog, providers: [...catalog.providers, ...Array.from({ length: n }, (_, i) => anthropic(`c${i + 1}`, `Claude Host ${i + 1}`))] });
const routed = [{ id: "DeepSeek V4.1 Flash", accounts: ["siliconflow", "groq"] }, { id: "Llama 3.3 70B", accounts: ["groq"] }];
const served = [{ id: "llama-3.3-70b-versatile", accounts: ["groq"] }];

const open = (over = {}, options = {}) =>
  h.open({ replies: { ...baseReplies(), gateway_info: gw, routed_models: routed, list_models: served, ...over }, hash: "connect", ...options });
const row = (page, label) => page.locator(`.copy-row[data-row="${label}"]`).first();

describe("integration page", () => {
  it("shows the key masked, copies it whole and loads both model lists", async () => {
    const { page, bridge, errors, close } = await open({}, { clock: true });
    await page.getByRole("heading", { level: 1, name: "接入工具" }).waitFor();
    const keyRow = row(page, "API Key");
    assert.equal(await keyRow.locator(".code-box").innerText(), "qn-0123…0123");
    await keyRow.getByRole("button", { name: "显示" }).click();
    assert.equal(await keyRow.locator(".code-box").innerText(), KEY);
    await keyRow.getByRole("button", { name: "隐藏" }).click();
    await keyRow.getByRole("button", { name: "复制" }).click();
    await page.getByRole("status").filter({ hasText: "已复制API Key" }).waitFor();
    await keyRow.getByRole("button", { name: "已复制" }).waitFor();
    await page.clock.runFor(1500);
    await keyRow.getByRole("button", { name: "复制" }).waitFor();

    const panel = page.getByRole("region", { name: "在工具里填写" });
    assert.equal(await row(panel, "Base URL").locator(".code-box").innerText(), "http://127.0.0.1:17890/v1");
    assert.equal(await row(panel, "模型名").locator(".code-box").innerText(), "auto");

    // model lists, in reply order, copied by a click
    const auto = page.getByRole("region", { name: "自动选择（auto）" });
    assert.equal(await auto.locator("h2").innerText(), "自动选择（auto） 2");
    assert.deepEqual(await auto.locator("ol li").allInnerTexts(), ["DeepSeek V4.1 Flash siliconflow、groq", "Llama 3.3 70B groq"]);
    await auto.getByRole("button", { name: /^DeepSeek V4.1 Flash/ }).click();
    await page.getByRole("status").filter({ hasText: "已复制 DeepSeek V4.1 Flash" }).waitFor();
    const raw = page.getByRole("region", { name: "各平台原始模型名" });
    await raw.getByTitle("点击复制模型名").click();
    assert.deepEqual(await bridge.clipboard(), [KEY, "DeepSeek V4.1 Flash", "llama-3.3-70b-versatile"]);
    // loaded on opening and again when the frame's account list arrived
    assert.equal((await bridge.calls("list_models")).length, 2);
    assert.equal((await bridge.calls("routed_models")).length, 2);
    assert.deepEqual(errors, []);
    await close();

    const empty = await open({ routed_models: [], list_models: [] });
    await empty.page.getByText("还没有可自动选用的免费模型。先在“我的账号”添加 Key，再点“测试连接”。").waitFor();
    assert.equal(await empty.page.getByText("还没有可用模型。先添加账号，再在“我的账号”里点“测试连接”获取模型列表。").count(), 1);
    await empty.close();
  });

  it("quotes a hostile key in both launch-line forms", async () => {
    const hostile = `it's"$(touch /tmp/x)"\`id\`$env:PATH`;
    const { page, bridge, close } = await open({ gateway_info: { ...gw, api_key: hostile }, get_catalog: withClaude(9) });
    await page.getByRole("tab", { name: "Claude 接口" }).click();
    const panel = page.getByRole("region", { name: "在工具里填写" });
    assert.equal(await row(panel, "Base URL").locator(".code-box").innerText(), "http://127.0.0.1:17890");
    const launch = row(panel, "Claude Code");
    const shown = await launch.locator(".code-box").innerText();
    assert.equal(shown.includes("touch"), false, "the key is masked on screen");
    await launch.getByRole("button", { name: "复制" }).click();
    await page.getByRole("status").filter({ hasText: "已复制Claude Code" }).waitFor();
    await launch.getByRole("button", { name: "macOS / Linux" }).click();
    await page.getByRole("status").filter({ hasText: "已复制 macOS / Linux 命令" }).waitFor();
    const [ps, posix] = await bridge.clipboard();
    assert.equal(ps, [
      "$env:ANTHROPIC_BASE_URL='http://127.0.0.1:17890'",
      `$env:ANTHROPIC_AUTH_TOKEN='it''s"$(touch /tmp/x)"\`id\`$env:PATH'`,
      "$env:ANTHROPIC_MODEL='auto'",
      "$env:ANTHROPIC_DEFAULT_HAIKU_MODEL='auto'",
      "claude",
    ].join("\n"));
    assert.equal(posix, [
      "export ANTHROPIC_BASE_URL='http://127.0.0.1:17890'",
      `export ANTHROPIC_AUTH_TOKEN='it'\\''s"$(touch /tmp/x)"\`id\`$env:PATH'`,
      "export ANTHROPIC_MODEL='auto'",
      "export ANTHROPIC_DEFAULT_HAIKU_MODEL='auto'",
      "claude",
    ].join("\n"));
    await launch.getByRole("button", { name: "显示" }).click();
    assert.equal(await launch.locator(".code-box").innerText(), ps);
    const note = await panel.locator(".panel-note").innerText();
    assert.match(note, /（目录里有 9 家：Claude Host 1、Claude Host 2、Claude Host 3、Claude Host 4、Claude Host 5、Claude Host 6、Claude Host 7、Claude Host 8 等）。所选模型/);
    await keepScreenshot(page, "connect-claude");
    await close();
  });

  it("changes the port and reports refusals", async () => {
    const moved = { ...gw, port: 18000, base_url: "http://127.0.0.1:18000" };
    const { page, bridge, close } = await open({ set_port: moved });
    const field = page.getByLabel("端口");
    const apply = page.getByRole("button", { name: "应用" });
    assert.equal(await field.inputValue(), "17890");
    assert.equal(await apply.isDisabled(), true);
    await field.fill("18a0009");
    assert.equal(await field.inputValue(), "18000");
    await apply.click();
    await page.getByRole("status").filter({ hasText: "本机入口已切换到端口 18000" }).waitFor();
    await page.getByTitle("复制 Base URL").filter({ hasText: "127.0.0.1:18000" }).waitFor();
    assert.equal(await apply.isDisabled(), true);

    await bridge.setFail("set_port", "请使用 1024 以上的端口");
    await field.fill("");
    await apply.click();
    const refused = page.getByRole("status").filter({ hasText: "请使用 1024 以上的端口" });
    await refused.waitFor();
    assert.match(await refused.getAttribute("class"), /error/);
    assert.deepEqual((await bridge.calls("set_port")).map((c) => c.args), [{ port: 18000 }, { port: 0 }]);

    // a port another program holds stops the gateway: the page shows it stopped and the old port can be applied again
    const taken = "端口 19000 无法使用（Address already in use (os error 98)），请在“接入工具”里换一个端口";
    await bridge.setFail("set_port", taken);
    await bridge.setReply("gateway_info", { ...moved, running: false, base_url: null, error: taken });
    await field.fill("19000");
    await apply.click();
    await page.getByRole("alert").filter({ hasText: "端口 19000 无法使用" }).waitFor();
    await page.locator(".gateway-status").filter({ hasText: "端口被占用" }).waitFor();
    await field.fill("18000");
    assert.equal(await apply.isDisabled(), false);
    await close();

    // a gateway that could not bind: the error, the stored port as address, and 应用 stays enabled
    const failed = await open({ gateway_info: { ...gw, running: false, base_url: null, port: 17890, error: "端口 17890 无法使用（Address already in use (os error 98)），请在“接入工具”里换一个端口" } });
    await failed.page.getByRole("alert").filter({ hasText: "端口 17890 无法使用" }).waitFor();
    assert.equal(await failed.page.getByRole("button", { name: "应用" }).isDisabled(), false);
    assert.equal(await row(failed.page, "Base URL").locator(".code-box").innerText(), "http://127.0.0.1:17890/v1");
    await failed.close();
  });

  it("regenerates and edits the key with confirmation", async () => {
    const NEW = "qn-ffffffffffffffffffffffffffffffffffff";
    const { page, bridge, close } = await open({ set_api_key: { ...gw, api_key: NEW } });
    const keyRow = page.getByRole("region", { name: "本机入口" }).locator(".copy-row");
    const questions = [];
    page.once("dialog", (d) => (questions.push(d.message()), d.dismiss()));
    await keyRow.getByRole("button", { name: "重新生成" }).click();
    await page.waitForTimeout(50);
    assert.equal((await bridge.calls("set_api_key")).length, 0);
    page.once("dialog", (d) => (questions.push(d.message()), d.accept()));
    await keyRow.getByRole("button", { name: "重新生成" }).click();
    await page.getByRole("status").filter({ hasText: "已生成新的 API Key" }).waitFor();
    assert.equal(await keyRow.locator(".code-box").innerText(), "qn-ffff…ffff");

    // a short custom key is refused and the editor stays open
    await keyRow.getByRole("button", { name: "自定义" }).click();
    const input = page.getByLabel("API Key", { exact: true });
    assert.equal(await input.inputValue(), NEW);
    assert.equal(await input.evaluate((e) => e === document.activeElement), true);
    await bridge.setFail("set_api_key", "API Key 至少 8 个字符");
    await input.fill("short");
    await page.getByRole("button", { name: "保存" }).click();
    await page.getByRole("status").filter({ hasText: "API Key 至少 8 个字符" }).waitFor();
    assert.equal(await input.isVisible(), true);

    // an emptied key is sent as it stands, without a question: the native side answers with a new key
    const GENERATED = "qn-9999999999999999999999999999999999999";
    await bridge.setReply("set_api_key", { ...gw, api_key: GENERATED });
    await input.fill("   ");
    await page.getByRole("button", { name: "保存" }).click();
    await page.getByRole("status").filter({ hasText: "API Key 已更新" }).waitFor();
    assert.equal(await page.getByLabel("API Key", { exact: true }).count(), 0);
    assert.equal(await keyRow.locator(".code-box").innerText(), "qn-9999…9999");
    await bridge.setReply("set_api_key", { ...gw, api_key: "my-own-key-1" });
    await keyRow.getByRole("button", { name: "自定义" }).click();
    await input.fill(" my-own-key-1 ");
    await page.getByRole("button", { name: "保存" }).click();
    await page.getByRole("status").filter({ hasText: "API Key 已更新" }).waitFor();
    assert.equal(await page.getByLabel("API Key", { exact: true }).count(), 0);
    await keyRow.getByRole("button", { name: "自定义" }).click();
    await page.getByRole("button", { name: "取消" }).click();

    assert.deepEqual(questions, Array(2).fill("重新生成后，已接入的工具需要换成新的 Key。继续？"));
    assert.deepEqual((await bridge.calls("set_api_key")).map((c) => c.args), [
      { key: null }, { key: "short" }, { key: "   " }, { key: " my-own-key-1 " },
    ]);
    await close();
  });
});
