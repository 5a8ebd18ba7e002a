// Which models and providers the home page's four rows show.
import { daysSince, providerOrder } from "../../format/models";
import type { Catalog, Provider, Square, SquareModel } from "../../types";

export const ROW_SIZE = 4;

export interface HomeRows {
  popular: SquareModel[];
  providers: Provider[];
  recent: SquareModel[];
  alwaysFree: SquareModel[];
}

export function homeRows(square: Square, catalog: Catalog | null, now = Date.now()): HomeRows {
  const byHeat = [...(square.models ?? [])].sort((a, b) => (b.heat ?? 0) - (a.heat ?? 0));
  const offering = new Set<string>();
  for (const m of byHeat) for (const o of m.offers) if (o.access !== "paid") offering.add(o.provider);
  const providers = (catalog?.providers ?? []).filter((p) => offering.has(p.id)).sort(providerOrder(square));
  const recent = byHeat
    .filter((m) => daysSince(m.created, now) <= 45)
    .sort((a, b) => ((a.created ?? "") < (b.created ?? "") ? 1 : (a.created ?? "") > (b.created ?? "") ? -1 : 0));
  const alwaysFree = byHeat.filter((m) => m.offers.some((o) => (o.access ?? "free") === "free"));
  return {
    popular: byHeat.slice(0, ROW_SIZE),
    providers: providers.slice(0, ROW_SIZE),
    recent: recent.slice(0, ROW_SIZE),
    alwaysFree: alwaysFree.slice(0, ROW_SIZE),
  };
}
