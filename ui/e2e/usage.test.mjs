// Browser tests of the usage page: polling while shown, figures, hourly chart, meters, reports and the log.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { keepScreenshot } from "./artifacts.mjs";
import { baseReplies, usageRow } from "./fixtures.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => (h = await startHarness()));
after(() => h.close());

const limit = (over) => ({ label: "1000 requests / day", unit: "requests", used: 0, cap: 900, amount: 1000, resets_at: null, ...over });
const usage = [
  usageRow({
    account_id: "groq", label: "Groq", today_requests: 1200, today_tokens: 2_500_000,
    limits: [limit({}), limit({ used: 450, resets_at: "2026-07-02T00:00:00Z" }), limit({ label: "30 requests / minute", used: 40, cap: 27 })],
  }),
  usageRow({ account_id: "siliconflow", label: "SiliconFlow", blocked_until: "2026-07-01T09:05:00Z", blocked_reason: "", remote_supported: true }),
  usageRow({
    account_id: "openrouter", label: "OpenRouter", blocked_until: "2026-07-01T09:05:00Z", blocked_reason: "429 限流", remote_supported: true,
    remote: {
      checked_at: "2026-07-01T08:00:00Z", error: null,
      items: [
        { label: "每日免费请求", unit: "requests", left: 12.5, limit: 50, resets_at: "2026-07-02T00:00:00Z", gates_free: true },
        { label: "余额", unit: "usd", left: 0.123456, limit: null, resets_at: null, gates_free: false },
        { label: "用量", unit: "percent", left: 42, limit: null, resets_at: null, gates_free: true },
      ],
    },
  }),
  usageRow({ account_id: "cohere", label: "<i>Cohere</i>", remote: { checked_at: "2026-07-01T08:00:00Z", items: [], error: "额度接口返回 401 Unauthorized" } }),
  usageRow({ account_id: "points", label: "Points" }),
];

function requests(n) {
  return Array.from({ length: n }, (_, i) => ({
    account_id: "groq", ts: Date.parse("2026-07-01T08:00:00Z") - i * 1000, model: i === 1 ? "<b>m</b>" : "llama-3.3-70b",
    status: i === 0 ? null : i === 1 ? 429 : 200, prompt_tokens: 1234, completion_tokens: 56,
  }));
}
const hours = Array.from({ length: 24 }, (_, i) => (i === 12 ? 40 : i === 23 ? 10 : 0));
const open = (over = {}, options = {}) =>
  h.open({ replies: { ...baseReplies(), usage, recent_requests: requests(250), hourly_usage: hours, check_remote: null, ...over }, hash: "usage", ...options });
const local = (page, iso, opts) => page.evaluate(([t, o]) => new Date(t).toLocaleString("zh-CN", { ...o, hourCycle: "h23" }), [iso, opts]);

describe("usage page", () => {
  it("polls requests and hours every 4 s only while it is shown", async () => {
    const { page, bridge, close } = await open({}, { clock: true });
    await page.getByRole("img", { name: "近 24 小时每小时请求数" }).waitFor();
    const count = async () => [(await bridge.calls("recent_requests")).length, (await bridge.calls("hourly_usage")).length];
    assert.deepEqual(await count(), [1, 1]);
    assert.deepEqual((await bridge.calls("recent_requests"))[0].args, { limit: 500 });
    assert.deepEqual((await bridge.calls("hourly_usage"))[0].args, {});
    await page.clock.runFor(3900);
    assert.deepEqual(await count(), [1, 1]);
    await page.clock.runFor(100);
    assert.deepEqual(await count(), [2, 2]);
    // a failed poll keeps the last chart
    await bridge.setFail("hourly_usage", "database is locked");
    await page.clock.runFor(4000);
    assert.deepEqual(await count(), [3, 3]);
    assert.match(await page.locator(".hourly-column").nth(12).getAttribute("title"), /：40 次$/);
    await page.getByRole("button", { name: /^我的账号/ }).click();
    await page.clock.runFor(12_000);
    assert.deepEqual(await count(), [3, 3]);
    await page.getByRole("button", { name: /^用量/ }).click();
    await page.getByRole("img", { name: "近 24 小时每小时请求数" }).waitFor();
    assert.deepEqual(await count(), [4, 4]);
    await close();
  });

  it("shows figures, the hourly chart, meters and provider reports", async () => {
    // three days after the pauses began, so that their end shows with its date
    const { page, bridge, errors, close } = await open({}, { hold: ["check_remote"], clock: Date.parse("2026-07-04T10:00:00Z") });
    const figures = page.locator(".figure");
    await figures.first().waitFor();
    assert.deepEqual(await figures.allInnerTexts(), ["近 24 小时请求\n1,200", "近 24 小时 tokens\n2.5M", "接近上限\n1", "暂停中\n2"]);
    assert.match(await figures.nth(2).locator(".figure-value").getAttribute("class"), /warn/);
    assert.match(await figures.nth(3).locator(".figure-value").getAttribute("class"), /danger/);

    const columns = page.locator(".hourly-column");
    await page.waitForFunction(() => document.querySelectorAll(".hourly-column")[12]?.title.endsWith("：40 次"));
    assert.equal(await columns.count(), 24);
    const heights = await page.locator(".hourly-bar").evaluateAll((bars) => bars.map((b) => b.style.height));
    assert.deepEqual([heights[0], heights[12], heights[23]], ["0%", "100%", "25%"]);
    const hour = await page.evaluate(() => new Date().getHours());
    assert.equal(await columns.nth(23).getAttribute("title"), `${hour}:00 前一小时：10 次`);
    assert.equal(await columns.nth(11).getAttribute("title"), `${(hour + 24 - 12) % 24}:00 前一小时：0 次`);
    assert.match(await columns.nth(23).getAttribute("class"), /current/);
    assert.equal(await page.locator(".hourly-axis").innerText(), "24 小时前\n12 小时前\n现在");

    // meters at 0, partial and overrun; reset times
    const groq = page.locator('[data-account="groq"]');
    const fills = await groq.locator(".meter-fill").evaluateAll((f) => f.map((e) => `${e.style.width} ${e.className}`));
    assert.deepEqual(fills, ["0% meter-fill level-ok", "50% meter-fill level-ok", "100% meter-fill level-full"]);
    assert.equal(await groq.getByText("近 24 小时 1200 次，2.5M tokens").count(), 1);
    assert.equal(await groq.locator(".usage-limit .muted").innerText(), `${await local(page, "2026-07-02T00:00:00Z", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" })} 重置`);

    // pause chips: the reason, or when the reason is empty the end, with its date on another day
    const until = await local(page, "2026-07-01T09:05:00Z", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
    assert.equal(await page.locator('[data-account="siliconflow"] .chip.tone-danger').innerText(), `暂停到 ${until}`);
    assert.equal(await page.locator('[data-account="openrouter"] .chip.tone-danger').innerText(), "429 限流");
    assert.equal(await page.locator('[data-account="points"]').getByText("这个供应商按积分或余额计量，没法在本机精确计数，以供应商返回为准。").count(), 1);
    assert.equal(await page.locator('[data-account="cohere"] .account-label').innerText(), "<i>Cohere</i>");

    // provider reports
    const or = page.locator('[data-account="openrouter"] .provider-report');
    const checked = await local(page, "2026-07-01T08:00:00Z", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
    const resets = await local(page, "2026-07-02T00:00:00Z", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
    const lines = (await or.innerText()).split("\n");
    assert.deepEqual(lines, [
      `供应商报告 ${checked} 查询 刷新`,
      `每日免费请求：剩 12.5 / 50 次 · ${resets} 重置`,
      "余额：剩 0.1235 美元 · 不影响免费模型",
      "用量：剩 42%",
    ]);
    assert.match(await page.locator('[data-account="cohere"] .provider-report').innerText(), /查询失败：额度接口返回 401 Unauthorized/);
    const sf = page.locator('[data-account="siliconflow"] .provider-report');
    assert.match(await sf.innerText(), /尚未查询/);
    await sf.getByRole("button", { name: "查询" }).click();
    const busy = sf.getByRole("button", { name: "查询中…" });
    await busy.waitFor();
    assert.equal(await busy.isDisabled(), true);
    await bridge.release("check_remote");
    await sf.getByRole("button", { name: "查询" }).waitFor();
    assert.deepEqual((await bridge.calls("check_remote")).map((c) => c.args), [{ id: "siliconflow" }]);
    assert.deepEqual(errors, []);
    await keepScreenshot(page, "usage-limits");
    await close();
  });

  it("lists the first 200 requests with their status marks", async () => {
    const { page, close } = await open();
    await page.getByRole("tab", { name: "请求记录" }).click();
    const rows = page.locator(".request-log tbody tr");
    await page.waitForFunction(() => document.querySelectorAll(".request-log tbody tr").length === 200);
    const first = await rows.nth(0).locator("td").allInnerTexts();
    const time = await page.evaluate(() => new Date(Date.parse("2026-07-01T08:00:00Z")).toLocaleTimeString("zh-CN", { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" }));
    assert.deepEqual(first, [time, "groq", "llama-3.3-70b", "进行中", "1,234", "56"]);
    assert.equal(await rows.nth(0).locator("td").nth(3).getAttribute("class"), "status-none");
    assert.equal(await rows.nth(1).locator("td").nth(2).innerText(), "<b>m</b>");
    assert.equal(await rows.nth(1).locator("td").nth(3).getAttribute("class"), "status-bad");
    assert.equal(await rows.nth(2).locator("td").nth(3).getAttribute("class"), "status-good");
    await keepScreenshot(page, "usage-log");
    await close();
  });

  it("wraps a long label, account or model name without a break inside the page", async () => {
    const label = `Provider${"W".repeat(160)}`;
    // Model names come from providers and clients; one of thousands of characters must not push the log's
    // last columns out of sight.
    const long = { ...requests(1)[0], account_id: `a${"x".repeat(200)}`, model: `m${"W".repeat(3000)}` };
    const { page, close } = await open(
      { usage: [usageRow({ label })], recent_requests: [long, ...requests(3)] },
      { viewport: { width: 900, height: 600 } },
    );
    const block = page.locator("section.usage-block");
    await block.waitFor();
    const [inner, outer] = await Promise.all([block.locator(".account-label").boundingBox(), block.boundingBox()]);
    assert.ok(inner.x + inner.width <= outer.x + outer.width, "the label runs out of its block");
    const sideways = () => page.locator("main").evaluate((m) => [m.scrollWidth, m.clientWidth]);
    let main = await sideways();
    assert.ok(main[0] <= main[1], `the page scrolls sideways: ${main}`);

    await page.getByRole("tab", { name: "请求记录" }).click();
    const last = page.locator(".request-log tbody tr").first().locator("td").last();
    await last.waitFor();
    const [cell, view] = await Promise.all([last.boundingBox(), page.locator("main").boundingBox()]);
    assert.ok(cell.x + cell.width <= view.x + view.width, `the output column is out of sight at ${cell.x}`);
    main = await sideways();
    assert.ok(main[0] <= main[1], `the log scrolls sideways: ${main}`);
    await close();
  });

  it("reads empty before any account or request", async () => {
    const { page, close } = await open({ usage: [], recent_requests: [], hourly_usage: Array(24).fill(0) });
    await page.getByText("还没有账号，添加后这里会显示每个账号的额度进度。").waitFor();
    assert.deepEqual(await page.locator(".figure-value").allInnerTexts(), ["0", "0", "0", "0"]);
    assert.equal(await page.locator(".figure-value.tone-text-warn, .figure-value.tone-text-danger").count(), 0);
    const heights = await page.locator(".hourly-bar").evaluateAll((bars) => bars.map((b) => b.style.height));
    assert.deepEqual([...new Set(heights)], ["0%"]);
    await page.getByRole("tab", { name: "请求记录" }).click();
    assert.equal(await page.locator(".request-log td[colspan='6']").innerText(), "还没有请求。在其他工具里接入本机入口后，请求会出现在这里。");
    await close();
  });
});
