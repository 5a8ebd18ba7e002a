// What a usage bar shows for one limit.
import type { LimitUsage } from "../types";
import { periodMeterLabels } from "./labels";
import { formatCount } from "./numbers";

export type MeterLevel = "ok" | "warn" | "full";

export interface MeterParts {
  period: string;
  figures: string;
  share: number;
  level: MeterLevel;
}

export function meterParts(row: Pick<LimitUsage, "label" | "unit" | "used" | "cap">): MeterParts {
  const raw = row.cap > 0 ? (row.used / row.cap) * 100 : row.used > 0 ? 100 : 0;
  const share = Math.min(100, raw);
  const parts = row.label.split(" / ");
  let period = parts.length > 1 ? parts[1] : "";
  if (Object.hasOwn(periodMeterLabels, period)) period = periodMeterLabels[period];
  if (row.unit === "tokens") period += " Token";
  const level: MeterLevel = raw >= 100 ? "full" : raw >= 80 ? "warn" : "ok";
  return { period, figures: `${formatCount(row.used)} / ${formatCount(row.cap)}`, share, level };
}
