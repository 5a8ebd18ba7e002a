// Model and provider helpers of the model square and the catalog pages.
import type { Provider, Square, SquareModel } from "../types";
import type { Tone } from "./labels";
import { formatContext } from "./numbers";

export interface TagSpec {
  text: string;
  tone: Tone;
}

/** The ordered tags of a model. */
export function modelTags(m: SquareModel): TagSpec[] {
  const tags: TagSpec[] = [];
  const inputs = m.input_modalities ?? [];
  if (m.description_source) tags.push({ text: "对话", tone: "blue" });
  if (inputs.includes("image")) tags.push({ text: "视觉", tone: "plain" });
  if (inputs.includes("video")) tags.push({ text: "视频理解", tone: "plain" });
  if (inputs.includes("audio")) tags.push({ text: "音频", tone: "plain" });
  if (m.tools) tags.push({ text: "工具调用", tone: "plain" });
  if (m.reasoning) tags.push({ text: "推理模型", tone: "plain" });
  const ctx = formatContext(m.context_length);
  if (ctx) tags.push({ text: ctx, tone: "plain" });
  return tags;
}

export function providerName(p: Pick<Provider, "name" | "name_zh">): string {
  return p.name_zh ? p.name_zh : p.name;
}

const collator = new Intl.Collator("zh-CN");

/** Catalog provider order: verified first, then higher square score, then name. */
export function providerOrder(square: Square | null | undefined) {
  const score = (id: string) => square?.providers?.[id]?.score ?? 0;
  return (a: Provider, b: Provider): number => {
    const va = a.status === "verified" ? 0 : 1;
    const vb = b.status === "verified" ? 0 : 1;
    if (va !== vb) return va - vb;
    const ds = score(b.id) - score(a.id);
    if (ds !== 0) return ds;
    return collator.compare(providerName(a), providerName(b));
  };
}

const DAY_MS = 86_400_000;

/** Whole days from midnight UTC of the text's date to now; Infinity without a date. */
export function daysSince(date: string | null | undefined, now = Date.now()): number {
  if (!date) return Infinity;
  const t = Date.parse(date.slice(0, 10));
  if (Number.isNaN(t)) return Infinity;
  return Math.floor((now - t) / DAY_MS);
}

/** True for a model that came out less than three weeks ago. */
export function isNewModel(date: string | null | undefined, now = Date.now()): boolean {
  if (!date) return false;
  const t = Date.parse(date);
  return !Number.isNaN(t) && now - t < 21 * DAY_MS;
}

/** A name key under which the same model of different providers meets. */
export function modelNameKey(id: string): string {
  let s = id.slice(id.lastIndexOf("/") + 1);
  const colon = s.indexOf(":");
  if (colon >= 0) s = s.slice(0, colon);
  s = s.toLowerCase().replace(/[\s_.]+/g, "-");
  s = s.replace(/-(free|ga)$/, "");
  s = s.replace(/-(free|ga)(?=-\d{6}$)/, "");
  s = s.replace(/-\d{6}$/, "");
  return s;
}

/** Every key of a model: its own key, its id's key and its offers' keys, distinct, in that order. */
export function modelKeys(m: SquareModel): string[] {
  const keys = [m.key ?? "", modelNameKey(m.id), ...m.offers.map((o) => modelNameKey(o.model))];
  return [...new Set(keys.filter((k) => k !== ""))];
}
