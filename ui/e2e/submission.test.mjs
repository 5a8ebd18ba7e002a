// Browser tests of the submission dialog: the fallback link, e-mail and GitHub sign-in, sending and listing.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { keepScreenshot } from "./artifacts.mjs";
import { baseReplies } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const ISSUES = "https://github.com/RariruzAdidav/catalog/issues/new/choose";
const service = (over) => ({ account_status: { available: true, github: true, user: null }, account_logout: null, ...over });

async function openDialog(over = {}, options = {}) {
  const opened = await h.open({ replies: { ...baseReplies(), ...over }, ...options });
  await opened.page.getByRole("button", { name: "提交 / 纠错" }).click();
  const dialog = opened.page.getByRole("dialog", { name: "提交 / 纠错" });
  await dialog.waitFor();
  return { ...opened, dialog };
}

describe("submission dialog", () => {
  it("offers only the repository link while the service is unavailable", async () => {
    for (const over of [{}, { account_status: { available: false, github: false, user: null } }]) {
      const { page, dialog, bridge, close } = await openDialog(over);
      await dialog.getByText("账号系统还在准备中，暂时可以在 GitHub 上提交（需要 GitHub 账号）。").waitFor();
      assert.equal(await dialog.getByRole("textbox").count(), 0);
      await dialog.getByRole("button", { name: "在 GitHub 上提交" }).click();
      await page.waitForFunction(() => window.__qnCalls.some((c) => c.cmd === "open_url"));
      assert.deepEqual((await bridge.calls("open_url")).map((c) => c.args), [{ url: ISSUES }]);
      await dialog.getByRole("button", { name: "关闭" }).click();
      await dialog.waitFor({ state: "detached" });
      await close();
    }
  });

  it("signs in by e-mail code with its countdown and maps service codes to sentences", async () => {
    const { page, dialog, bridge, close } = await openDialog(service({ account_send_code: {} }), { clock: true });
    const send = dialog.getByRole("button", { name: "发送验证码" });
    const login = dialog.getByRole("button", { name: "登录", exact: true });
    await send.waitFor();
    const email = dialog.getByLabel("邮箱");
    await email.fill("not-an-address");
    assert.equal(await send.isDisabled(), true);
    await email.fill("  me@example.com ");
    await send.click();
    await dialog.getByRole("button", { name: "60 秒后可重发" }).waitFor();
    await page.clock.runFor(1000);
    await dialog.getByRole("button", { name: "59 秒后可重发" }).waitFor();
    assert.deepEqual((await bridge.calls("account_send_code")).map((c) => c.args), [{ email: "me@example.com", lang: "zh" }]);

    const code = dialog.getByLabel("验证码");
    await code.pressSequentially("12a34-5");
    assert.equal(await code.inputValue(), "12345");
    assert.equal(await login.isDisabled(), true);
    await code.pressSequentially("6");
    await bridge.setFail("account_verify", "code_wrong");
    await login.click();
    await dialog.getByRole("alert").filter({ hasText: "验证码不对。" }).waitFor();
    assert.equal(await code.inputValue(), "123456");
    await bridge.setFail("account_verify", "服务器开小差了");
    await login.click();
    await dialog.getByRole("alert").filter({ hasText: "服务器开小差了" }).waitFor();

    await bridge.setReply("account_verify", { email: "me@example.com", name: "Me" });
    await login.click();
    await dialog.getByText("已登录：me@example.com").waitFor();
    assert.deepEqual((await bridge.calls("account_verify")).at(-1).args, { email: "me@example.com", code: "123456" });
    await dialog.getByRole("tablist", { name: "提交" }).waitFor();
    await dialog.getByRole("button", { name: "退出登录" }).click();
    await dialog.getByRole("button", { name: "发送验证码" }).waitFor();
    assert.equal((await bridge.calls("account_logout")).length, 1);
    await close();
  });

  it("signs in through GitHub and sends a prefilled correction, then lists the user's submissions", async () => {
    const mine = [
      { id: 2, title: "<b>Groq 额度</b>", status: "accepted", kind: "correction", target: "groq", created_at: 1_782_900_000, admin_note: "已更正" },
      { id: 1, title: "新模型", status: "open", kind: "new_model", target: null, created_at: 1_782_800_000, admin_note: null },
    ];
    const { page, bridge, close } = await h.open({
      replies: { ...baseReplies(), ...service({ account_github: { github_login: "octo" }, submit_entry: { id: 3 }, my_submissions: mine }) },
      hash: "catalog",
    });
    await page.locator('li[data-provider="groq"]').getByText("很快的推理").click();
    await page.locator(".provider-detail").getByRole("button", { name: "纠错" }).click();
    const dialog = page.getByRole("dialog", { name: "提交 / 纠错" });
    await dialog.getByRole("button", { name: "用 GitHub 登录" }).click();
    await dialog.getByText("已登录：GitHub @octo").waitFor();

    // the form starts from the prefill
    assert.equal(await dialog.getByLabel("类型").inputValue(), "correction");
    assert.equal(await dialog.getByLabel("对象（供应商或模型）").inputValue(), "groq");
    assert.equal(await dialog.getByLabel("标题").inputValue(), "Groq：");
    const submit = dialog.getByRole("button", { name: "提交", exact: true });
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByLabel("详细说明").fill("  每天是 1000 次，不是 14400 次。 ");
    // our own checks, not the browser's, judge the link; a refused send keeps the inputs
    await bridge.setFail("submit_entry", "invalid");
    const link = dialog.getByLabel("官方依据链接");
    for (const bad of ["https://groq.test/a b", "groq.test/limits"]) {
      await link.fill(bad);
      await submit.click();
      await dialog.getByRole("alert").filter({ hasText: "官方依据链接要以 http:// 或 https:// 开头。" }).waitFor();
      await link.fill(bad === "groq.test/limits" ? " https://groq.test/limits " : "");
      await submit.click();
      await dialog.getByRole("alert").filter({ hasText: "请检查填写的内容。" }).waitFor();
    }
    assert.deepEqual((await bridge.calls("submit_entry")).map((c) => c.args.entry.evidence_url), [null, "https://groq.test/limits"]);
    assert.equal(await link.inputValue(), " https://groq.test/limits ");
    await bridge.setReply("submit_entry", { id: 3 });
    await dialog.getByLabel("对象（供应商或模型）").fill("   ");
    await submit.click();
    await page.getByRole("status").filter({ hasText: "已提交，感谢。处理结果会显示在“我的提交”里。" }).waitFor();
    assert.deepEqual((await bridge.calls("submit_entry")).at(-1).args, {
      entry: { kind: "correction", target: null, title: "Groq：", body: "每天是 1000 次，不是 14400 次。", evidence_url: "https://groq.test/limits", page_url: null, lang: "zh" },
    });

    // the tab "mine" is shown and loaded
    const items = dialog.locator(".submission");
    await items.first().waitFor();
    assert.equal(await dialog.getByRole("tab", { name: "我的提交" }).getAttribute("aria-selected"), "true");
    const when = await page.evaluate((s) => new Date(s * 1000).toLocaleString("zh-CN", { dateStyle: "medium", timeStyle: "short" }), 1_782_900_000);
    assert.deepEqual((await items.nth(0).innerText()).split("\n"), ["<b>Groq 额度</b>", "已采纳", `纠错 · groq · ${when}`, "回复：已更正"]);
    assert.match(await items.nth(1).innerText(), /^新模型\n待处理\n新模型或新额度 · \d[^·]*$/);
    assert.match(await items.nth(0).locator(".tag").getAttribute("class"), /tone-good/);
    assert.match(await items.nth(1).locator(".tag").getAttribute("class"), /tone-blue/);
    await keepScreenshot(page, "submission-mine");

    // each showing of the tab loads again; failures read as sentences
    await bridge.setFail("my_submissions", "not_signed_in");
    await dialog.getByRole("tab", { name: "新提交" }).click();
    await dialog.getByRole("tab", { name: "我的提交" }).click();
    await dialog.getByText("请先登录。").waitFor();
    await bridge.setReply("my_submissions", []);
    await dialog.getByRole("tab", { name: "新提交" }).click();
    await dialog.getByRole("tab", { name: "我的提交" }).click();
    await dialog.getByText("还没有提交。").waitFor();
    assert.equal((await bridge.calls("my_submissions")).length, 3);

    // signing out and in again from the tab "mine" shows the form at once, filled from the prefill
    await dialog.getByRole("button", { name: "退出登录" }).click();
    await dialog.getByRole("button", { name: "用 GitHub 登录" }).click();
    await dialog.getByText("已登录：GitHub @octo").waitFor();
    assert.equal(await dialog.getByRole("tab", { name: "新提交" }).getAttribute("aria-selected"), "true");
    assert.equal(await dialog.getByLabel("标题").inputValue(), "Groq：");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await close();
  });
});
