// Browser tests of the frame: hash navigation, usage polling, toasts, caption buttons, sidebar, version line.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { readFileSync } from "node:fs";
import { baseReplies, gateway, usageRow } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";
import { runProbe } from "./probes/index.mjs";

const builtinCatalog = JSON.parse(readFileSync(new URL("../../data/catalog.json", import.meta.url), "utf8"));

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const currentNav = (page) => page.locator('nav[aria-label="主导航"] [aria-current="page"]');

describe("frame", () => {
  it("chooses the page by hash and navigates without new history entries", async () => {
    const { page, bridge, errors, close } = await h.open({ replies: baseReplies(), hash: "usage" });
    await page.getByRole("heading", { level: 1, name: "用量" }).waitFor();
    assert.equal(await currentNav(page).innerText(), "用量\n12");
    const length = await page.evaluate(() => history.length);
    await page.getByRole("button", { name: "供应商" }).click();
    await page.getByRole("heading", { level: 1, name: "供应商" }).waitFor();
    assert.equal(new URL(page.url()).hash, "#catalog");
    await page.getByRole("button", { name: /^我的账号/ }).click();
    assert.equal(new URL(page.url()).hash, "#accounts");
    assert.equal(await page.evaluate(() => history.length), length);
    // start-up calls, each once
    const cmds = (await bridge.calls()).map((c) => c.cmd);
    for (const cmd of ["get_catalog", "gateway_info", "app_info", "list_accounts"]) {
      assert.equal(cmds.filter((c) => c === cmd).length, 1, cmd);
    }
    assert.deepEqual((await bridge.calls("get_catalog"))[0].args, { refresh: false });
    assert.deepEqual(errors, []);
    // fonts, logos, icon and styles all load under the shell's content-security policy
    await page.getByRole("button", { name: "首页" }).click();
    await page.locator(".model-card img").first().waitFor();
    assert.equal(await page.evaluate(() => document.fonts.check('14px "Geist Variable"')), true);
    assert.deepEqual(await bridge.cspViolations(), []);
    await close();
    for (const hash of ["nothing", ""]) {
      const other = await h.open({ replies: baseReplies(), hash });
      await other.page.getByRole("heading", { level: 1, name: "首页" }).waitFor();
      assert.equal(await currentNav(other.page).innerText(), "首页");
      await other.close();
    }
  });

  it("polls usage every 4 s and keeps the last rows when a poll fails", async () => {
    const { page, bridge, close } = await h.open({ replies: baseReplies(), clock: true, hash: "accounts" });
    await page.getByRole("heading", { level: 1, name: "我的账号" }).waitFor();
    assert.equal((await bridge.calls("usage")).length, 1);
    await page.clock.runFor(3900);
    assert.equal((await bridge.calls("usage")).length, 1);
    await page.clock.runFor(100);
    assert.equal((await bridge.calls("usage")).length, 2);
    await bridge.setFail("usage", "database is locked");
    await page.clock.runFor(8000);
    assert.equal((await bridge.calls("usage")).length, 4);
    assert.equal(await currentNav(page).innerText().catch(() => ""), "我的账号\n1");
    assert.equal(await page.getByRole("button", { name: /^用量/ }).innerText(), "用量\n12");
    await bridge.setReply("usage", [usageRow({ today_requests: 30 }), usageRow({ account_id: "b", today_requests: 5 })]);
    await page.clock.runFor(4000);
    await page.getByRole("button", { name: "用量 35" }).waitFor();
    // no page switch or error toast came from the failures
    assert.equal(await page.getByRole("status").count(), 0);
    await close();
  });

  it("shows one toast whose timers are not cancelled by later toasts", async () => {
    const { page, bridge, close } = await h.open({ replies: baseReplies(), clock: true, hash: "models" });
    await page.getByText("可以免费调用的模型 5 个", { exact: false }).waitFor();
    await page.getByTitle("复制 Base URL").click();
    await page.getByRole("status").filter({ hasText: "已复制 OpenAI Base URL" }).waitFor();
    assert.deepEqual(await bridge.clipboard(), ["http://127.0.0.1:17890/v1"]);
    await page.clock.runFor(3000);
    await bridge.setFail("get_model_square", "服务器不可用：timeout");
    await page.getByRole("button", { name: "更新" }).click();
    const toast = page.getByRole("status");
    await toast.filter({ hasText: "更新失败：服务器不可用：timeout" }).waitFor();
    assert.match(await toast.getAttribute("class"), /error/);
    assert.equal(await toast.count(), 1);
    await page.clock.runFor(1400);
    assert.equal(await toast.count(), 1);
    await page.clock.runFor(200);
    assert.equal(await toast.count(), 0);
    await close();
  });

  it("drives the window operations from the caption buttons and follows resizes", async () => {
    const { page, bridge, close } = await h.open({ replies: baseReplies() });
    await page.getByRole("button", { name: "最大化" }).waitFor();
    const listen = await bridge.calls("plugin:event|listen");
    assert.equal(listen.length, 1);
    assert.equal(listen[0].args.event, "qn://resize");
    assert.equal((await bridge.calls("plugin:window|is_maximized")).length, 1);
    await page.getByRole("button", { name: "最小化" }).click();
    await page.getByRole("button", { name: "最大化" }).click();
    await bridge.setReply("plugin:window|is_maximized", true);
    await bridge.emit("qn://resize", { width: 1920, height: 1080 });
    await page.getByRole("button", { name: "还原" }).click();
    await page.getByRole("button", { name: "关闭" }).click();
    const ops = (await bridge.calls()).map((c) => c.cmd).filter((c) => c.startsWith("plugin:window|") && c !== "plugin:window|is_maximized");
    assert.deepEqual(ops, ["plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|toggle_maximize", "plugin:window|close"]);
    assert.equal((await bridge.calls("plugin:window|is_maximized")).length, 2);
    assert.equal(await page.locator("[data-qn-drag-region]").count(), 3);
    // a press on the brand's text lands on the drag region itself, not on a child of it
    const box = await page.getByText("Rariruzadidav", { exact: true }).boundingBox();
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y).hasAttribute("data-qn-drag-region"), [box.x + 5, box.y + box.height / 2]);
    assert.equal(hit, true);
    // leaving nothing behind: the title bar lives as long as the frame, so no unlisten yet
    assert.equal((await bridge.calls("plugin:event|unlisten")).length, 0);
    await close();
  });

  it("keeps the page from scrolling under the caption buttons: a button at the top edge takes the click", async () => {
    const { page, bridge, close } = await h.open({ replies: { ...baseReplies(), get_catalog: builtinCatalog }, hash: "catalog" });
    await page.getByText(`收录 ${builtinCatalog.providers.length} 个供应商`, { exact: false }).waitFor();
    // a row far enough down the long list that the page scrolls to bring it to the top
    const ids = await page.locator("li[data-provider]").evaluateAll((rows) =>
      rows.filter((r) => [...r.querySelectorAll("button")].some((b) => b.textContent.trim() === "添加 Key")).map((r) => r.dataset.provider));
    const id = ids[Math.floor(ids.length / 2)];
    const name = await page.locator(`li[data-provider="${id}"] .provider-name`).innerText();
    const probe = await runProbe(page, "top-edge-hit", `li[data-provider="${id}"] .provider-actions .button`);
    assert.ok(probe.scrolled > 0, JSON.stringify(probe));
    assert.equal(probe.hitsTarget, true, JSON.stringify(probe));
    assert.notEqual(probe.titlebarBackground, "rgba(0, 0, 0, 0)");
    await page.mouse.click(probe.x, probe.y);
    await page.getByRole("dialog", { name: `添加 ${name}` }).waitFor();
    assert.equal((await bridge.calls("plugin:window|start_dragging")).length, 0);
    await close();
  });

  it("shows every page it switches to from its top, wherever the page before was scrolled to", async () => {
    const { page, close } = await h.open({
      replies: { ...baseReplies(), get_catalog: builtinCatalog }, hash: "catalog", viewport: { width: 1120, height: 500 },
    });
    await page.getByText(`收录 ${builtinCatalog.providers.length} 个供应商`, { exact: false }).waitFor();
    const scrollTop = () => page.locator("main").evaluate((main) => main.scrollTop);
    await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
    assert.ok((await scrollTop()) > 0);
    await page.getByRole("button", { name: /^用量/ }).click();
    await page.getByRole("heading", { level: 1, name: "用量" }).waitFor();
    assert.equal(await scrollTop(), 0);
    await close();
  });

  it("keeps the toast's icon at its size beside a long text", async () => {
    const text = `更新失败：${"服务器不可用，连接被重置。".repeat(12)}`;
    const { page, close } = await h.open({ replies: baseReplies(), fail: { get_catalog: text }, hash: "catalog" });
    const toast = page.getByRole("status");
    await toast.waitFor();
    const icon = await toast.locator("svg").boundingBox();
    assert.deepEqual([icon.width, icon.height], [16, 16]);
    assert.ok((await toast.boundingBox()).height > 40, "the text wraps");
    await close();
  });

  it("has no caption buttons on macOS and none outside the shell", async () => {
    const mac = await h.open({ replies: baseReplies(), platform: "MacIntel" });
    await mac.page.getByText("本机入口运行中").waitFor();
    assert.equal(await mac.page.getByRole("button", { name: "关闭" }).count(), 0);
    assert.match(await mac.page.locator(".frame").getAttribute("class"), /mac/);
    await mac.close();

    const outside = await h.open({ noShell: true });
    await outside.page.getByRole("status").filter({ hasText: "Error: 只能在Rariruzadidav 桌面端里运行" }).waitFor();
    assert.equal(await outside.page.getByRole("button", { name: "最小化" }).count(), 0);
    assert.equal(await outside.page.getByText("本机入口未启动").count(), 1);
    assert.equal(await outside.page.locator(".version").count(), 0);
    await outside.close();
  });

  it("shows the gateway state, badges and version line", async () => {
    const replies = {
      ...baseReplies(),
      gateway_info: { ...gateway, running: false, base_url: null, error: "端口 17890 无法使用（Address in use），请在“接入工具”里换一个端口" },
      list_accounts: [],
      usage: [usageRow({ today_requests: 0 })],
    };
    const { page, close } = await h.open({ replies });
    await page.getByText("端口被占用").waitFor();
    assert.equal(await page.getByTitle("复制 Base URL").count(), 0);
    assert.equal(await page.getByRole("button", { name: "我的账号", exact: true }).count(), 1);
    assert.equal(await page.getByRole("button", { name: "用量", exact: true }).count(), 1);
    const version = page.locator(".version");
    assert.equal(await version.innerText(), "v0.1.3 · abc1234");
    assert.equal(await version.getAttribute("title"), "内置数据 2026-07-02");
    await close();

    const failing = await h.open({ replies: baseReplies(), fail: { gateway_info: "x", app_info: "y" } });
    await failing.page.getByText("本机入口未启动").waitFor();
    assert.equal(await failing.page.locator(".version").count(), 0);
    await failing.close();
  });

  it("opens the submission dialog from the sidebar", async () => {
    const { page, close } = await h.open({ replies: baseReplies() });
    await page.getByRole("button", { name: "提交 / 纠错" }).click();
    const dialog = page.getByRole("dialog", { name: "提交 / 纠错" });
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await close();
  });

  // Dialogs that the page opens by state: Escape, a save or the close button must not leave a keyboard user's
  // focus on the page.
  const dialogs = [
    { name: "添加 Key", hash: "catalog", opener: (page) => page.locator('li[data-provider="groq"]').getByRole("button", { name: "添加 Key" }) },
    { name: "模型详情", hash: "models", opener: (page) => page.locator(".model-card").first() },
    { name: "提交 / 纠错", hash: "usage", opener: (page) => page.getByRole("button", { name: "提交 / 纠错" }) },
  ];
  for (const d of dialogs) {
    it(`${d.name}: the dialog gives the focus back to the control that opened it`, async () => {
      const { page, close } = await h.open({ replies: baseReplies(), hash: d.hash });
      const opener = d.opener(page);
      await opener.waitFor();
      await opener.focus();
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("dialog");
      await dialog.waitFor();
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      assert.equal(await opener.evaluate((e) => e === document.activeElement), true, `focus is on ${await page.evaluate(() => document.activeElement?.tagName)}`);
      await close();
    });
  }
});
