// Figures of the usage page computed from the command replies.
import { unitLabel } from "../../format/labels";
import { meterParts } from "../../format/meter";
import type { AccountUsage, LimitUsage, QuotaItem } from "../../types";

export const HOURS = 24;
const HOUR_MS = 3_600_000;

export interface UsageSummary {
  requests: number;
  tokens: number;
  nearLimit: number;
  paused: number;
}

/** A limit counts as near once 80 % of its cap is used (a used-up or overrun one included). */
export function isNearLimit(limit: Pick<LimitUsage, "label" | "unit" | "used" | "cap">): boolean {
  return meterParts(limit).level !== "ok";
}

export function usageSummary(rows: readonly AccountUsage[]): UsageSummary {
  let requests = 0;
  let tokens = 0;
  let nearLimit = 0;
  let paused = 0;
  for (const row of rows) {
    requests += row.today_requests || 0;
    tokens += row.today_tokens || 0;
    if (row.limits.some(isNearLimit)) nearLimit += 1;
    if (row.blocked_until) paused += 1;
  }
  return { requests, tokens, nearLimit, paused };
}

export interface HourColumn {
  count: number;
  /** Bar height in percent of the chart. */
  height: number;
  tip: string;
  current: boolean;
}

/**
 * One column per hourly count, oldest first; column i stands for the hour that ends
 * (23 − i) hours before now. Heights are relative to the largest count (at least 1).
 */
export function hourColumns(counts: readonly number[], now: number): HourColumn[] {
  const top = Math.max(1, ...counts);
  const last = counts.length - 1;
  return counts.map((count, i) => {
    const end = new Date(now - (last - i) * HOUR_MS);
    return {
      count,
      height: (count / top) * 100,
      tip: `${end.getHours()}:00 前一小时：${count} 次`,
      current: i === last,
    };
  });
}

export const emptyHours = (): number[] => Array.from({ length: HOURS }, () => 0);

/** Whether a reply of hourly_usage can stand for the chart. */
export function isHourlyReply(v: unknown): v is number[] {
  return Array.isArray(v) && v.every((n) => typeof n === "number" && Number.isFinite(n));
}

const amountFormat = new Intl.NumberFormat(undefined, { maximumFractionDigits: 4 });

/** A provider-reported amount: locale grouping, at most four decimals. */
export function formatAmount(n: number | null): string {
  return n === null || !Number.isFinite(n) ? "—" : amountFormat.format(n);
}

/** "剩 12.5 / 100 次" without the "剩 ": what remains, the total when known, then the unit. */
export function quotaItemFigures(item: Pick<QuotaItem, "left" | "limit" | "unit">): string {
  let text = formatAmount(item.left);
  if (item.limit !== null && item.limit !== undefined) text += ` / ${formatAmount(item.limit)}`;
  return item.unit === "percent" ? `${text}%` : `${text} ${unitLabel(item.unit)}`;
}

export type StatusTone = "good" | "bad" | "none";

/** A logged request's status cell: in flight, failed (400 and up) or answered. */
export function requestStatus(status: number | null): { text: string; tone: StatusTone } {
  if (status === null || status === undefined) return { text: "进行中", tone: "none" };
  if (status >= 400) return { text: String(status), tone: "bad" };
  return { text: String(status), tone: status !== 0 ? "good" : "none" };
}

export const LOG_ROWS = 200;

/** The page polls its chart and log as often as the frame polls the account rows. */
export const PAGE_POLL_MS = 4000;
