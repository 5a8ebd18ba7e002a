// Merges the models that the user's own accounts report into the model square.
import { modelKeys, modelNameKey } from "../../format/models";
import type { Account, ModelAccounts, Offer, SquareModel } from "../../types";

export function mergeAccountModels(models: SquareModel[], listed: ModelAccounts[], accounts: Account[]): SquareModel[] {
  const byId = new Map(accounts.map((a) => [a.id, a]));
  const filed = new Map<string, Offer[]>();
  for (const row of listed) {
    const key = modelNameKey(row.id);
    for (const accountId of row.accounts) {
      const account = byId.get(accountId);
      if (!account) continue;
      const offers = filed.get(key) ?? [];
      offers.push({ provider: account.provider_id, model: row.id, access: "account" });
      filed.set(key, offers);
    }
  }
  if (filed.size === 0) return models;
  return models.map((m) => {
    const taken = new Set(m.offers.map((o) => o.provider));
    const extra: Offer[] = [];
    for (const key of modelKeys(m)) {
      for (const offer of filed.get(key) ?? []) {
        if (taken.has(offer.provider)) continue;
        taken.add(offer.provider);
        extra.push(offer);
      }
    }
    return extra.length ? { ...m, offers: [...m.offers, ...extra] } : m;
  });
}
