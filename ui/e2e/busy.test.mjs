// Browser tests of every action that waits on a command: it shows it is working and sends only once.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { account, baseReplies, gateway } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const signIn = { account_status: { available: true, github: true, user: null } };

async function openSubmission(page) {
  await page.getByRole("button", { name: "提交 / 纠错" }).click();
  return page.getByRole("dialog", { name: "提交 / 纠错" });
}

// Every action that waits on a command: where it is, the button, and the command it sends.
const actions = [
  {
    name: "测试连接", cmd: "test_account", hash: "accounts", replies: { test_account: "连接正常" },
    button: (page) => page.locator('li[data-account="groq"]').getByRole("button", { name: "测试连接" }),
  },
  { name: "更新", cmd: "get_model_square", hash: "models", button: (page) => page.getByRole("button", { name: "更新", exact: true }) },
  { name: "更新目录", cmd: "get_catalog", hash: "catalog", button: (page) => page.getByRole("button", { name: "更新目录" }) },
  {
    name: "一键开通", cmd: "connect_openrouter", hash: "catalog",
    replies: { connect_openrouter: account({ id: "openrouter", provider_id: "openrouter", label: "OpenRouter" }) },
    button: (page) => page.locator('li[data-provider="openrouter"] .button.primary'),
  },
  {
    name: "保存 Key", cmd: "add_account", hash: "catalog", replies: { add_account: account({ id: "groq-2" }) },
    button: async (page) => {
      await page.locator('li[data-provider="groq"]').getByRole("button", { name: "添加 Key" }).click();
      await page.getByPlaceholder("粘贴在供应商上创建的 Key").fill("gsk_0123456789abcdefghij");
      return page.getByRole("button", { name: "保存 Key" });
    },
  },
  {
    name: "发送验证码", cmd: "account_send_code", replies: { ...signIn, account_send_code: {} },
    button: async (page) => {
      const dialog = await openSubmission(page);
      await dialog.getByLabel("邮箱").fill("me@example.com");
      return dialog.getByRole("button", { name: "发送验证码" });
    },
  },
  {
    name: "用 GitHub 登录", cmd: "account_github", replies: { ...signIn, account_github: { email: "me@example.com" } },
    button: async (page) => (await openSubmission(page)).getByRole("button", { name: "用 GitHub 登录" }),
  },
  {
    name: "端口 应用", cmd: "set_port", hash: "connect", replies: { set_port: { ...gateway, port: 18000 } },
    button: async (page) => {
      await page.locator("#qn-port").fill("18000");
      return page.getByRole("button", { name: "应用" });
    },
  },
  {
    name: "重新生成", cmd: "set_api_key", hash: "connect", replies: { set_api_key: gateway },
    button: async (page) => {
      page.on("dialog", (d) => d.accept());
      return page.getByRole("button", { name: "重新生成" });
    },
  },
];

describe("actions that wait on a command", () => {
  for (const action of actions) {
    it(`${action.name}: shows it is working until the reply and sends once`, async () => {
      const { page, bridge, errors, close } = await h.open({
        replies: { ...baseReplies(), ...action.replies }, hash: action.hash,
      });
      const button = await action.button(page);
      await button.waitFor();
      const before = (await bridge.calls(action.cmd)).length;
      await bridge.hold(action.cmd);
      await button.click();
      await page.waitForFunction((c) => window.__qnCalls.some((x) => x.cmd === c), action.cmd);
      assert.equal(await button.getAttribute("aria-busy"), "true");
      assert.equal(await button.isDisabled(), true);
      assert.equal(await button.locator("svg.spinner").count(), 1);
      // more clicks while the reply is outstanding send nothing
      await button.click({ force: true });
      await button.click({ force: true });
      assert.equal((await bridge.calls(action.cmd)).length, before + 1);

      await bridge.release(action.cmd);
      await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'));
      assert.equal((await bridge.calls(action.cmd)).length, before + 1);
      assert.equal(await page.locator("svg.spinner").count(), 0);
      assert.deepEqual(errors, []);
      await close();
    });

    it(`${action.name}: keeps keyboard focus on the page's controls across the wait`, async () => {
      const { page, bridge, close } = await h.open({
        replies: { ...baseReplies(), ...action.replies }, hash: action.hash,
      });
      const button = await action.button(page);
      await button.waitFor();
      await bridge.hold(action.cmd);
      await button.focus();
      await page.keyboard.press("Enter");
      await page.waitForFunction((c) => window.__qnCalls.some((x) => x.cmd === c), action.cmd);
      await bridge.release(action.cmd);
      await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'));
      await page.waitForTimeout(50);
      const focused = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80) ?? "nothing");
      assert.notEqual(focused.slice(0, 5), "<body", `focus fell to the page after ${action.name}`);
      await close();
    });
  }
});
