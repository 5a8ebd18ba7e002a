// Tests of the usage page's figures: the summary and the near-limit rule, the hourly columns and their tips, the
// provider report's figures, and request statuses.
import { describe, expect, it } from "vitest";
import type { AccountUsage, LimitUsage } from "../../types";
import { formatAmount, hourColumns, isHourlyReply, isNearLimit, quotaItemFigures, requestStatus, usageSummary } from "./usageFigures";

const limit = (used: number, cap: number): LimitUsage => ({
  label: "1000 requests / day", unit: "requests", used, cap, amount: 1000, resets_at: null,
});
const row = (over: Partial<AccountUsage>): AccountUsage => ({
  account_id: "a", label: "A", enabled: true, blocked_until: null, blocked_reason: null, limits: [],
  today_requests: 0, today_tokens: 0, remote: null, remote_supported: false, ...over,
});

describe("usageSummary", () => {
  it.each([
    [limit(0, 900), false],
    [limit(719, 900), false],
    [limit(720, 900), true],
    [limit(900, 900), true],
    [limit(1200, 900), true],
    [limit(1, 0), true],
    [limit(0, 0), false],
  ])("near limit %#", (l, near) => expect(isNearLimit(l)).toBe(near));

  it("sums requests and tokens and counts accounts near a limit or paused", () => {
    const rows = [
      row({ today_requests: 1200, today_tokens: 2_500_000, limits: [limit(10, 900), limit(800, 900)] }),
      row({ today_requests: 3, today_tokens: 40, limits: [limit(900, 900), limit(950, 900)], blocked_until: "2026-07-01T10:00:00Z" }),
      row({ blocked_until: "2026-07-01T10:00:00Z", blocked_reason: "" }),
      row({ limits: [limit(1, 900)] }),
    ];
    expect(usageSummary(rows)).toEqual({ requests: 1203, tokens: 2_500_040, nearLimit: 2, paused: 2 });
    expect(usageSummary([])).toEqual({ requests: 0, tokens: 0, nearLimit: 0, paused: 0 });
  });
});

describe("hourColumns", () => {
  const now = new Date(2026, 6, 1, 15, 30).getTime();

  it("gives zero bars and zero tips for an idle day", () => {
    const cols = hourColumns(Array(24).fill(0), now);
    expect(cols.every((c) => c.height === 0 && c.tip.endsWith("：0 次"))).toBe(true);
    expect(cols.map((c) => c.current).filter(Boolean)).toHaveLength(1);
    expect(cols[23].current).toBe(true);
  });

  it("scales to the busiest hour and names each column by the local hour it ends at", () => {
    const counts = Array(24).fill(0);
    counts[0] = 5;
    counts[12] = 20;
    counts[23] = 10;
    const cols = hourColumns(counts, now);
    expect([cols[0].height, cols[12].height, cols[23].height, cols[1].height]).toEqual([25, 100, 50, 0]);
    expect(cols[23].tip).toBe("15:00 前一小时：10 次");
    expect(cols[12].tip).toBe("4:00 前一小时：20 次");
    expect(cols[0].tip).toBe("16:00 前一小时：5 次");
  });

  it.each([
    [Array(24).fill(1), true],
    [[], true],
    [null, false],
    [[1, "2"], false],
    [{ length: 24 }, false],
  ])("isHourlyReply %#", (v, ok) => expect(isHourlyReply(v)).toBe(ok));
});

describe("provider report figures", () => {
  it.each([
    [{ left: 12.5, limit: 100, unit: "requests" }, `${formatAmount(12.5)} / ${formatAmount(100)} 次`],
    [{ left: 0.123456, limit: null, unit: "usd" }, `${formatAmount(0.1235)} 美元`],
    [{ left: 42, limit: 100, unit: "percent" }, "42 / 100%"],
    [{ left: 1500, limit: null, unit: "tokens" }, `${formatAmount(1500)} tokens`],
    [{ left: 3, limit: null, unit: "credits" }, "3 额度"],
  ])("%#", (item, text) => expect(quotaItemFigures(item)).toBe(text));

  it("keeps at most four decimals", () => {
    expect(formatAmount(1.23456789)).toBe(formatAmount(1.2346));
    expect(formatAmount(null)).toBe("—");
  });
});

describe("requestStatus", () => {
  it.each([
    [null, "进行中", "none"],
    [200, "200", "good"],
    [499, "499", "bad"],
    [429, "429", "bad"],
    [400, "400", "bad"],
    [399, "399", "good"],
    [0, "0", "none"],
  ])("%s", (status, text, tone) => expect(requestStatus(status)).toEqual({ text, tone }));
});
