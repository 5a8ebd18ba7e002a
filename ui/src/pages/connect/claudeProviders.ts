// Providers of the catalog that speak the Anthropic-style interface natively.
import { providerName } from "../../format/models";
import type { Account, Catalog, Provider } from "../../types";

const collator = new Intl.Collator(undefined);

/** Usable providers with an Anthropic-style address: the user's own first, then by name. */
export function claudeProviders(catalog: Catalog | null, accounts: readonly Account[]): Provider[] {
  const owned = new Set(accounts.map((a) => a.provider_id));
  const list = (catalog?.providers ?? []).filter((p) => p.api_usable && !!p.api?.anthropic_base_url);
  return list.sort((a, b) => {
    const oa = owned.has(a.id) ? 0 : 1;
    const ob = owned.has(b.id) ? 0 : 1;
    return oa !== ob ? oa - ob : collator.compare(a.name, b.name);
  });
}

export const CLAUDE_NAMES_SHOWN = 8;

/** "（目录里有 3 家：A、B、C）", or nothing without such providers. */
export function claudeProvidersNote(list: readonly Provider[]): string {
  if (list.length === 0) return "";
  const names = list.slice(0, CLAUDE_NAMES_SHOWN).map(providerName).join("、");
  const more = list.length > CLAUDE_NAMES_SHOWN ? " 等" : "";
  return `（目录里有 ${list.length} 家：${names}${more}）`;
}
