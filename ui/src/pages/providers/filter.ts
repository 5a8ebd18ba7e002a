// Filters, counts and sections of the providers page.
import { providerOrder } from "../../format/models";
import type { Provider, Square } from "../../types";

export type Region = "all" | "cn" | "global";

export interface ProviderFilters {
  apiOnly: boolean;
  region: Region;
  query: string;
}

const apiPass = (p: Provider, apiOnly: boolean) => !apiOnly || p.api_usable;

/** Provider counts per region option, after the API filter and regardless of the search. */
export function regionCounts(providers: Provider[], apiOnly: boolean): Record<Region, number> {
  const passing = providers.filter((p) => apiPass(p, apiOnly));
  return {
    all: passing.length,
    cn: passing.filter((p) => p.region === "cn").length,
    global: passing.filter((p) => p.region === "global").length,
  };
}

function searchText(p: Provider): string {
  return [p.name, p.name_zh ?? "", p.summary ?? "", (p.tags ?? []).join(" "), (p.api?.free_models ?? []).join(" ")]
    .join(" ")
    .toLowerCase();
}

export interface ProviderSection {
  region: "cn" | "global";
  title: string;
  providers: Provider[];
}

/** The providers that pass every filter, ordered, in the two region sections (empty ones left out). */
export function providerSections(providers: Provider[], f: ProviderFilters, square: Square | null): ProviderSection[] {
  const q = f.query.trim().toLowerCase();
  const kept = providers
    .filter((p) => apiPass(p, f.apiOnly))
    .filter((p) => f.region === "all" || p.region === f.region)
    .filter((p) => !q || searchText(p).includes(q))
    .sort(providerOrder(square));
  const sections: ProviderSection[] = [
    { region: "cn", title: "国内供应商", providers: kept.filter((p) => p.region === "cn") },
    { region: "global", title: "海外供应商", providers: kept.filter((p) => p.region === "global") },
  ];
  return sections.filter((s) => s.providers.length > 0);
}
