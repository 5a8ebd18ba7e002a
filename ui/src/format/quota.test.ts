// Tests of the quota texts: catalog quota cells, sentences and briefs, new-user quotas, what follows a used-up quota,
// the quota picked for an offer, and the label tables.
import { describe, expect, it } from "vitest";
import type { Quota } from "../types";
import { requirementsText, unitLabel } from "./labels";
import { isNewUserQuota, overageText, pickQuota, quotaBrief, quotaCell, quotaText } from "./quota";

const q = (over: Partial<Quota>): Quota => ({
  unit: "requests", amount: 1000, period: "day", reset: null, models: null, condition: null,
  expires_days: null, note: null, evidence: "https://example.test/limits", ...over,
});

describe("quota texts", () => {
  it.each([
    [q({ unit: "tokens", amount: 150_000_000 }), "1.5亿", "tokens / 天"],
    [q({ amount: 12_345, period: "minute" }), "1.2345万", "次 / 分钟"],
    [q({ amount: 9_999 }), "9,999", "次 / 天"],
    [q({ unit: "usd", amount: 100, period: "one-time" }), "100", "美元 · 一次性"],
    [q({ unit: "usd", amount: null, period: "one-time" }), "—", "美元"],
  ])("quotaCell %#", (quota, number, unit) => expect(quotaCell(quota)).toEqual({ number, unit }));

  it.each([
    [q({ amount: null }), "每天有上限（按次计，数值见平台页面）"],
    [q({}), "每天 1,000 次"],
    [q({ reset: "rolling" }), "每天 1,000 次"],
    [q({ reset: "00:00 UTC" }), "每天 1,000 次 · 00:00 UTC 重置"],
    [q({ models: "免费模型", condition: "绑卡后", expires_days: 30 }), "每天 1,000 次 · 免费模型 · 绑卡后 · 30 天有效"],
    [q({ expires_days: 0 }), "每天 1,000 次"],
    [q({ condition: "注册后 30 天内有效", period: "one-time", unit: "usd", amount: 5 }), "新用户活动 · 一次性 5 美元 · 注册后 30 天内有效"],
  ])("quotaText %#", (quota, text) => expect(quotaText(quota)).toBe(text));

  it.each([
    [q({ amount: null }), "每天限额见平台"],
    [q({ unit: "tokens", amount: 15_000 }), "每天 1.5 万 tokens"],
    [q({ amount: 50 }), "每天 50 次"],
  ])("quotaBrief %#", (quota, text) => expect(quotaBrief(quota)).toBe(text));

  it.each([
    ["注册后 30 天内有效", true],
    ["注册 7 日内", true],
    ["新用户专享", true],
    ["首次注册赠送", true],
    ["新人礼包", true],
    ["注册后一直有效，不限天数内外", false],
    ["每天刷新", false],
    [null, false],
  ])("isNewUserQuota(%s) = %s", (condition, yes) => expect(isNewUserQuota({ condition })).toBe(yes));
});

describe("overageText", () => {
  it.each([
    ["blocked", [q({ period: "month" }), q({ period: "day" })], "用完即停，每日刷新"],
    ["auto_paid", [q({ period: "one-time" })], "用完自动转付费，不再补充"],
    ["manual", [q({ period: "minute" })], "需手动开通付费"],
    ["blocked", [q({ period: "day", condition: "新用户" })], "用完即停，不再补充"],
    ["blocked", [q({ period: "day", condition: "新用户" }), q({ period: "week" })], "用完即停，每周刷新"],
    ["unknown", [], "未知"],
    ["other", [q({ period: "hour" })], "other，每小时刷新"],
  ])("%s with %# quotas", (overage, quotas, text) => expect(overageText({ overage, quotas })).toBe(text));
});

describe("pickQuota", () => {
  const general = q({ amount: 1 });
  const scoped = q({ amount: 2, models: "DeepSeek" });
  it.each([
    ["quota", [scoped, general], general],
    ["free", [general, scoped], scoped],
    ["quota", [scoped], scoped],
    ["free", [general], general],
    ["free", [], undefined],
  ])("access %s %#", (access, quotas, expected) => expect(pickQuota({ quotas }, access)).toBe(expected));
});

describe("label tables", () => {
  it("falls back to the key itself", () => {
    expect(unitLabel("requests")).toBe("次");
    expect(unitLabel("percent")).toBe("%");
    expect(unitLabel("gigawatts")).toBe("gigawatts");
    expect(unitLabel("toString")).toBe("toString");
  });
  it("joins sign-up requirements", () => {
    expect(requirementsText(["email", "phone_cn", "passport"])).toBe("邮箱、大陆手机号、passport");
    expect(requirementsText([])).toBe("—");
  });
});
