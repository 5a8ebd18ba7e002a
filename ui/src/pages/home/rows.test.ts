// Tests of the home page's four rows: which models and providers fill them, and no rows without dates or catalog.
import { describe, expect, it } from "vitest";
import type { Catalog, Provider, SquareModel } from "../../types";
import { homeRows } from "./rows";

const now = Date.parse("2026-03-10T12:00:00Z");
const m = (id: string, heat: number, created: string | null, access: "free" | "quota" | "paid", provider = "p"): SquareModel =>
  ({ id, name: id, heat, created, offers: [{ provider, model: id, access }] });

describe("homeRows", () => {
  const models = [
    m("old", 9, "2025-01-01", "free"),
    m("paidonly", 8, "2026-03-01", "paid", "paidco"),
    m("fresh", 7, "2026-03-09", "quota", "q"),
    m("edge", 6, "2026-01-24", "free"),
    m("late", 5, "2026-01-23", "free"),
    m("cold", 1, null, "quota"),
  ];
  const catalog = {
    providers: ["p", "q", "paidco", "none"].map((id) => ({ id, name: id, name_zh: null, status: "verified" }) as Provider),
  } as Catalog;

  it("fills the four rows", () => {
    const rows = homeRows({ models }, catalog, now);
    expect(rows.popular.map((x) => x.id)).toEqual(["old", "paidonly", "fresh", "edge"]);
    expect(rows.recent.map((x) => x.id)).toEqual(["fresh", "paidonly", "edge"]);
    expect(rows.alwaysFree.map((x) => x.id)).toEqual(["old", "edge", "late"]);
    expect(rows.providers.map((p) => p.id)).toEqual(["p", "q"]);
  });

  it("has no new models and no providers when dates and catalog are missing", () => {
    const rows = homeRows({ models: models.map((x) => ({ ...x, created: null })) }, null, now);
    expect(rows.recent).toEqual([]);
    expect(rows.providers).toEqual([]);
  });
});
