// Label tables shared by the pages. Every lookup falls back to the key itself.

export type Tone = "good" | "blue" | "plain" | "warn" | "danger";

export const unitLabels: Record<string, string> = {
  requests: "次",
  tokens: "tokens",
  input_tokens: "输入 tokens",
  output_tokens: "输出 tokens",
  credits: "额度",
  points: "积分",
  neurons: "Neurons",
  usd: "美元",
  cny: "元",
  percent: "%",
};

export const periodLongLabels: Record<string, string> = {
  second: "每秒", minute: "每分钟", hour: "每小时", day: "每天", week: "每周", month: "每月", "one-time": "一次性",
};

export const periodShortLabels: Record<string, string> = {
  second: "秒", minute: "分钟", hour: "小时", day: "天", week: "周", month: "月", "one-time": "一次性",
};

export const periodMeterLabels: Record<string, string> = {
  second: "每秒", minute: "每分钟", hour: "每小时", day: "今日", week: "本周", month: "本月", "one-time": "总额",
};

export const requirementLabels: Record<string, string> = {
  email: "邮箱",
  phone: "手机号",
  phone_cn: "大陆手机号",
  card: "信用卡",
  real_name: "实名",
  company: "企业认证",
  github: "GitHub 账号",
  google: "Google 账号",
  cloud_account: "云账号",
  qq: "QQ 号",
};

export const overageLabels: Record<string, string> = {
  blocked: "用完即停",
  auto_paid: "用完自动转付费",
  manual: "需手动开通付费",
  unknown: "未知",
};

export const accessLabels: Record<string, { text: string; tone: Tone }> = {
  free: { text: "免费", tone: "good" },
  quota: { text: "免费", tone: "good" },
  paid: { text: "付费", tone: "plain" },
  account: { text: "你的账号可用", tone: "good" },
};

function lookup(table: Record<string, string>, key: string): string {
  return Object.hasOwn(table, key) ? table[key] : key;
}

export const unitLabel = (unit: string) => lookup(unitLabels, unit);
export const periodLong = (period: string) => lookup(periodLongLabels, period);
export const periodShort = (period: string) => lookup(periodShortLabels, period);
export const periodMeter = (period: string) => lookup(periodMeterLabels, period);
export const overageLabel = (overage: string) => lookup(overageLabels, overage);

/** The tag of an offer's access; a missing access counts as "free". */
export function accessLabel(access: string | null | undefined): { text: string; tone: Tone } {
  const key = access ?? "free";
  return Object.hasOwn(accessLabels, key) ? accessLabels[key] : { text: key, tone: "plain" };
}

/** A sign-up requirement list as one text, "—" when empty. */
export function requirementsText(requires: readonly string[] | null | undefined): string {
  if (!requires || requires.length === 0) return "—";
  return requires.map((r) => lookup(requirementLabels, r)).join("、");
}
