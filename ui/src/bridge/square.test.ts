// Tests of bringing any model-directory reply into the pages' shape: broken documents, models and offers that the home
// page and the model square then read without breaking, and well-formed ones kept.
import { describe, expect, it } from "vitest";
import { homeRows } from "../pages/home/rows";
import { filterModels } from "../pages/models/filter";
import { mergeAccountModels } from "../pages/models/merge";
import type { Account } from "../types";
import { squareOf } from "./square";

const good = { id: "a/m", name: "M", offers: [{ provider: "groq", model: "m", access: "free", price: null }] };

describe("squareOf", () => {
  it.each([
    ["null", null, 0],
    ["a number", 42, 0],
    ["no models", { generated_at: "2026-01-01T00:00:00Z" }, 0],
    ["models as an object", { models: { a: good } }, 0],
    ["a null model", { models: [null, good] }, 1],
    ["a model without offers", { models: [{ id: "x", name: "X" }] }, 1],
    ["a model without a name", { models: [{ id: "x", offers: [] }, good] }, 1],
    ["offers as a text", { models: [{ ...good, offers: "groq" }] }, 1],
    ["fields of the wrong kind", { models: [{ ...good, created: 20260101, description: { zh: "x" }, input_modalities: "text", vendor: 7 }] }, 1],
  ])("reads a document with %s without breaking the pages", (_what, reply, count) => {
    const square = squareOf(reply);
    expect(square.models).toHaveLength(count);
    // What the home page and the model square do with every reply must not throw.
    homeRows(square, null);
    const accounts = [{ id: "groq", provider_id: "groq", enabled: true }] as Account[];
    const merged = mergeAccountModels(square.models!, [{ id: "m", accounts: ["groq"] }], accounts);
    filterModels(merged, { access: "free", provider: "all", capability: "vision", query: "m", sort: "new" });
  });

  it("keeps a well-formed model as it is and drops only the broken offers and fields", () => {
    const square = squareOf({
      generated_at: "2026-01-01T00:00:00Z",
      models: [{ ...good, vendor: 7, input_modalities: ["text", 3, "image"], offers: [...good.offers, { provider: 1 }] }],
      providers: { groq: { total: 2, free: 1, paid: "1", models: [{ model: "m", access: "free" }, null] }, bad: 3 },
    });
    expect(square.generated_at).toBe("2026-01-01T00:00:00Z");
    expect(square.models![0]).toMatchObject({ id: "a/m", vendor: null, input_modalities: ["text", "image"], offers: good.offers });
    expect(square.providers).toEqual({
      groq: { total: 2, free: 1, quota: 0, paid: 0, score: 0, models: [{ model: "m", access: "free", price: null }] },
    });
  });
});
