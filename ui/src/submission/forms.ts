// Rules and texts of the submission dialog's forms.
import type { Tone } from "../format/labels";

export const submissionKinds: { value: string; text: string }[] = [
  { value: "correction", text: "纠错" },
  { value: "new_provider", text: "新供应商" },
  { value: "new_model", text: "新模型或新额度" },
  { value: "other", text: "其他" },
];

export const submissionStatuses: Record<string, { text: string; tone: Tone }> = {
  open: { text: "待处理", tone: "blue" },
  accepted: { text: "已采纳", tone: "good" },
  rejected: { text: "未采纳", tone: "plain" },
  done: { text: "已上线", tone: "good" },
};

export function kindLabel(kind: string): string {
  return submissionKinds.find((k) => k.value === kind)?.text ?? kind;
}

export function statusTag(status: string): { text: string; tone: Tone } {
  return Object.hasOwn(submissionStatuses, status) ? submissionStatuses[status] : { text: status, tone: "plain" };
}

/** Something without blanks or "@", an "@", more of it, a dot and more of it. */
export function isEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

/** The code field keeps digits only, at most six. */
export function codeFieldText(input: string): string {
  return input.replace(/\D/g, "").slice(0, 6);
}

export function isCode(text: string): boolean {
  return /^\d{6}$/.test(text.trim());
}

/** Empty, or an http(s) address with something after the scheme and no blank. */
export function isEvidenceLink(text: string): boolean {
  const t = text.trim();
  return t === "" || /^https?:\/\/\S+$/.test(t);
}

export interface SubmissionDraft {
  kind: string;
  target: string;
  title: string;
  body: string;
  evidence: string;
}

export interface Entry {
  kind: string;
  target: string | null;
  title: string;
  body: string;
  evidence_url: string | null;
  page_url: null;
  lang: "zh";
}

export function entryOf(d: SubmissionDraft): Entry {
  const target = d.target.trim();
  const evidence = d.evidence.trim();
  return {
    kind: d.kind,
    target: target === "" ? null : target,
    title: d.title.trim(),
    body: d.body.trim(),
    evidence_url: evidence === "" ? null : evidence,
    page_url: null,
    lang: "zh",
  };
}

export interface ServiceUser {
  email?: unknown;
  github_login?: unknown;
  name?: unknown;
}

const text = (v: unknown): string => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

/** Who is signed in: the e-mail address, else "GitHub @login", else the name. */
export function signedInName(user: unknown): string {
  const u = (user && typeof user === "object" ? user : {}) as ServiceUser;
  if (text(u.email)) return text(u.email);
  if (text(u.github_login)) return `GitHub @${text(u.github_login)}`;
  return text(u.name);
}

const submittedAt = new Intl.DateTimeFormat("zh-CN", { dateStyle: "medium", timeStyle: "short" });

/** A submission's time (seconds since the epoch) as a medium date and a short time. */
export function formatSubmittedAt(seconds: number): string {
  const d = new Date(seconds * 1000);
  return Number.isNaN(d.getTime()) ? "" : submittedAt.format(d);
}

/** The seconds to wait before a new code, from the send reply. */
export function resendAfter(reply: unknown): number {
  const v = reply && typeof reply === "object" ? (reply as { resend_after?: unknown }).resend_after : undefined;
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.ceil(v) : 60;
}

export const NEW_ISSUE_URL = "https://github.com/RariruzAdidav/catalog/issues/new/choose";
