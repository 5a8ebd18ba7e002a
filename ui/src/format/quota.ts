// Texts of catalog quotas and of a provider's behaviour once its quota is used up.
import type { Provider, Quota } from "../types";
import { overageLabel, periodLong, periodShort, unitLabel } from "./labels";
import { grouped, plain } from "./numbers";

const NEW_USER = /注册.{0,8}(天|日|月)内|新用户|新注册|新账号|首次注册|新人/;

/** Whether the quota is an offer for new users only. */
export function isNewUserQuota(q: Pick<Quota, "condition">): boolean {
  return NEW_USER.test(q.condition ?? "");
}

const present = (v: string | null | undefined): v is string => v !== null && v !== undefined && v !== "";

/** The full sentence of a quota: "每天 1,000 次 · 模型 · 条件 · 00:00 UTC 重置 · 30 天有效". */
export function quotaText(q: Quota): string {
  const parts: string[] = [];
  if (q.amount === null || q.amount === undefined) {
    parts.push(`${periodLong(q.period)}有上限（按${unitLabel(q.unit)}计，数值见平台页面）`);
  } else {
    parts.push(`${periodLong(q.period)} ${grouped(q.amount)} ${unitLabel(q.unit)}`);
  }
  if (present(q.models)) parts.push(q.models);
  if (present(q.condition)) parts.push(q.condition);
  if (present(q.reset) && q.reset.toLowerCase() !== "rolling") parts.push(`${q.reset} 重置`);
  if (q.expires_days) parts.push(`${q.expires_days} 天有效`);
  if (isNewUserQuota(q)) parts.unshift("新用户活动");
  return parts.join(" · ");
}

/** The two lines of a quota cell: a short figure and its unit line. */
export function quotaCell(q: Quota): { number: string; unit: string } {
  const a = q.amount;
  let number: string;
  if (a === null || a === undefined) number = "—";
  else if (a >= 100_000_000) number = `${plain(a / 100_000_000)}亿`;
  else if (a >= 10_000) number = `${plain(a / 10_000)}万`;
  else number = grouped(a);
  let unit: string;
  if (q.period === "one-time") {
    unit = a === null || a === undefined ? unitLabel(q.unit) : `${unitLabel(q.unit)} · 一次性`;
  } else {
    unit = `${unitLabel(q.unit)} / ${periodShort(q.period)}`;
  }
  return { number, unit };
}

/** A one-line quota text: "每天 1.5 万 tokens". */
export function quotaBrief(q: Quota): string {
  const a = q.amount;
  if (a === null || a === undefined) return `${periodLong(q.period)}限额见平台`;
  const figure = a >= 10_000 ? `${grouped(a / 10_000)} 万` : grouped(a);
  return `${periodLong(q.period)} ${figure} ${unitLabel(q.unit)}`;
}

const refreshWords: [string, string][] = [
  ["hour", "每小时"],
  ["day", "每日"],
  ["week", "每周"],
  ["month", "每月"],
];

/** What happens when the provider's free quota is used up: "用完即停，每日刷新". */
export function overageText(p: Pick<Provider, "overage" | "quotas">): string {
  const label = overageLabel(p.overage);
  const quotas = p.quotas ?? [];
  const recurring = quotas.filter((q) => !isNewUserQuota(q));
  for (const [period, word] of refreshWords) {
    if (recurring.some((q) => q.period === period)) return `${label}，${word}刷新`;
  }
  if (quotas.some((q) => q.period === "one-time" || isNewUserQuota(q))) return `${label}，不再补充`;
  return label;
}

/** The quota that describes an offer of the given access at this provider. */
export function pickQuota(p: Pick<Provider, "quotas">, access: string | null | undefined): Quota | undefined {
  const quotas = p.quotas ?? [];
  const found = access === "quota" ? quotas.find((q) => !present(q.models)) : quotas.find((q) => present(q.models));
  return found ?? quotas[0];
}
