// Filters and orders of the model square.
import type { SquareModel } from "../../types";

export type AccessFilter = "all" | "free";
export type Capability = "all" | "vision" | "tools" | "reasoning";
export type SquareSort = "heat" | "new" | "platforms";

export interface SquareFilters {
  access: AccessFilter;
  provider: string;
  capability: Capability;
  query: string;
  sort: SquareSort;
}

const heat = (m: SquareModel) => m.heat ?? 0;
const usableOffer = (m: SquareModel) => m.offers.some((o) => o.access !== "paid");

export function filterModels(models: SquareModel[], f: SquareFilters): SquareModel[] {
  const q = f.query.trim().toLowerCase();
  const kept = models.filter((m) => {
    if (f.access === "free" && !usableOffer(m)) return false;
    if (f.provider !== "all" && !m.offers.some((o) => o.provider === f.provider)) return false;
    if (f.capability === "vision" && !(m.input_modalities ?? []).includes("image")) return false;
    if (f.capability === "tools" && !m.tools) return false;
    if (f.capability === "reasoning" && !m.reasoning) return false;
    if (q) {
      const text = [m.name, m.vendor ?? "", m.id, m.description ?? ""].join(" ").toLowerCase();
      if (!text.includes(q)) return false;
    }
    return true;
  });
  return sortModels(kept, f.sort);
}

/** Stable sort: ties keep the reply's order. */
export function sortModels(models: SquareModel[], sort: SquareSort): SquareModel[] {
  const out = [...models];
  if (sort === "heat") out.sort((a, b) => heat(b) - heat(a));
  else if (sort === "new") out.sort((a, b) => newestFirst(a.created, b.created));
  else out.sort((a, b) => b.offers.length - a.offers.length || heat(b) - heat(a));
  return out;
}

function newestFirst(a: string | null | undefined, b: string | null | undefined): number {
  if (!a && !b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  return a < b ? 1 : a > b ? -1 : 0;
}

/** Provider ids that occur in any offer, in order of first occurrence. */
export function offerProviders(models: SquareModel[]): string[] {
  const seen = new Set<string>();
  for (const m of models) for (const o of m.offers) seen.add(o.provider);
  return [...seen];
}
