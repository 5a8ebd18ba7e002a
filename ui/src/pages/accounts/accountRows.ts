// What the accounts page shows of one account, apart from the drawing.
import type { Account, AccountUsage } from "../../types";

/** The local-limit shares the margin menu offers. */
export const MARGIN_CHOICES = [0.5, 0.7, 0.8, 0.9, 0.95, 1] as const;

export interface MarginOption {
  value: number;
  text: string;
}

/** A share as whole percent: 0.9 → "90%". */
export function percentText(share: number): string {
  return `${Math.round(share * 100)}%`;
}

/**
 * The margin menu: the fixed choices, plus the account's own margin in its place when it is none
 * of them (the accounts file allows any share from 0.05 to 1), so the menu never shows blank.
 */
export function marginOptions(margin: number): MarginOption[] {
  const values: number[] = [...MARGIN_CHOICES];
  if (Number.isFinite(margin) && !values.includes(margin)) {
    values.push(margin);
    values.sort((a, b) => a - b);
  }
  return values.map((value) => ({ value, text: percentText(value) }));
}

/** The account's row of the usage poll: the first with its id. */
export function usageOf(usage: readonly AccountUsage[], id: string): AccountUsage | undefined {
  return usage.find((u) => u.account_id === id);
}

/** The description's model part. */
export function modelCountText(models: readonly string[]): string {
  return models.length > 0 ? `${models.length} 个模型` : "模型列表未获取";
}

export const MODEL_PREVIEW = 8;

/** The first eight model ids, and how many there are in all when there are more. */
export function modelPreview(models: readonly string[]): string {
  const head = models.slice(0, MODEL_PREVIEW).join("、");
  return models.length > MODEL_PREVIEW ? `${head} 等 ${models.length} 个` : head;
}

export function suffixNote(suffix: string | null | undefined): string {
  return suffix ? `（只用 ${suffix} 结尾的免费模型）` : "";
}

export function deleteQuestion(a: Pick<Account, "label" | "id">): string {
  return `删除 ${a.label}（${a.id}）？这台电脑上保存的 Key 和用量记录会一起删除。`;
}
