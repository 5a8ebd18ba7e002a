// Tests of the model square's lists: the user's own accounts' models merged in under matching models, and the filters,
// orders and provider list.
import { describe, expect, it } from "vitest";
import type { Account, ModelAccounts, SquareModel } from "../../types";
import { filterModels, offerProviders, type SquareFilters } from "./filter";
import { mergeAccountModels } from "./merge";

const account = (id: string, provider_id: string, enabled = true) => ({ id, provider_id, enabled }) as Account;
const model = (over: Partial<SquareModel>): SquareModel => ({ id: "m", name: "M", offers: [], ...over });

describe("mergeAccountModels", () => {
  const flash = model({
    id: "deepseek/deepseek-v4.1-flash",
    key: "deepseek-v4-1-flash",
    offers: [{ provider: "siliconflow", model: "deepseek-ai/DeepSeek-V4.1-Flash", access: "quota" }],
  });

  it("adds an account offer under the model whose key matches", () => {
    const listed: ModelAccounts[] = [{ id: "deepseek/deepseek-v4.1-flash:free", accounts: ["openrouter"] }];
    const [merged] = mergeAccountModels([flash], listed, [account("openrouter", "openrouter")]);
    expect(merged.offers.slice(1)).toEqual([
      { provider: "openrouter", model: "deepseek/deepseek-v4.1-flash:free", access: "account" },
    ]);
  });

  it.each([
    ["the provider already offers the model", [{ id: "deepseek-v4.1-flash", accounts: ["siliconflow"] }], [account("siliconflow", "siliconflow")], 1],
    ["the account is not in the list", [{ id: "deepseek-v4.1-flash", accounts: ["ghost"] }], [], 1],
    ["the key matches nothing", [{ id: "other-model", accounts: ["groq"] }], [account("groq", "groq")], 1],
    ["two accounts of one provider", [{ id: "deepseek-v4.1-flash", accounts: ["groq", "groq-2"] }], [account("groq", "groq"), account("groq-2", "groq")], 2],
  ])("adds at most one offer per provider: %s", (_why, listed, accounts, count) => {
    const [merged] = mergeAccountModels([flash], listed as ModelAccounts[], accounts);
    expect(merged.offers).toHaveLength(count);
  });
});

describe("filterModels", () => {
  const models = [
    model({ id: "a", name: "Alpha", heat: 1, created: "2026-01-01", offers: [{ provider: "p", model: "a", access: "paid" }] }),
    model({ id: "b", name: "Beta", heat: 3, tools: true, offers: [{ provider: "q", model: "b", access: "account" }] }),
    model({ id: "c", name: "Gamma", heat: 2, created: "2026-02-01", input_modalities: ["text", "image"], description: "看图说话", offers: [{ provider: "p", model: "c", access: "free" }, { provider: "q", model: "c", access: "quota" }] }),
    model({ id: "d", name: "Delta", heat: 3, reasoning: true, vendor: "Acme", offers: [] }),
  ];
  const base: SquareFilters = { access: "all", provider: "all", capability: "all", query: "", sort: "heat" };
  const ids = (f: Partial<SquareFilters>) => filterModels(models, { ...base, ...f }).map((m) => m.id);

  it.each([
    [{}, ["b", "d", "c", "a"]],
    [{ sort: "new" as const }, ["c", "a", "b", "d"]],
    [{ sort: "platforms" as const }, ["c", "b", "a", "d"]],
    [{ access: "free" as const }, ["b", "c"]],
    [{ provider: "p" }, ["c", "a"]],
    [{ capability: "vision" as const }, ["c"]],
    [{ capability: "tools" as const }, ["b"]],
    [{ capability: "reasoning" as const }, ["d"]],
    [{ query: "  ACME " }, ["d"]],
    [{ query: "看图" }, ["c"]],
    [{ query: "nothing" }, []],
  ])("%j", (f, expected) => expect(ids(f)).toEqual(expected));

  it("lists offer providers in order of first occurrence", () => expect(offerProviders(models)).toEqual(["p", "q"]));
});
