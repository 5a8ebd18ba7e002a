// The model-directory document comes from the web and reaches the pages as whatever JSON value was
// published. The pages read it in one shape: this brings any reply into that shape, dropping models
// and offers that lack their names and replacing fields of the wrong kind by their absent form, so an
// odd document can show fewer models but never break the window.
import type { Offer, Price, Square, SquareModel, SquareProvider, SquareProviderModel } from "../types";

type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function priceOf(v: unknown): Price | null {
  return isObj(v) ? { input: num(v.input), output: num(v.output) } : null;
}

function offerOf(v: unknown): Offer | null {
  if (!isObj(v) || typeof v.provider !== "string" || typeof v.model !== "string") return null;
  const offer: Offer = { provider: v.provider, model: v.model, price: priceOf(v.price) };
  if (typeof v.access === "string") offer.access = v.access as Offer["access"];
  return offer;
}

function modelOf(v: unknown): SquareModel | null {
  if (!isObj(v) || typeof v.id !== "string" || typeof v.name !== "string") return null;
  return {
    id: v.id,
    key: text(v.key),
    name: v.name,
    vendor: text(v.vendor),
    description: text(v.description),
    description_source: text(v.description_source),
    context_length: num(v.context_length),
    input_modalities: list(v.input_modalities).filter((m): m is string => typeof m === "string"),
    tools: v.tools === true,
    reasoning: v.reasoning === true,
    created: text(v.created),
    hugging_face_id: text(v.hugging_face_id),
    heat: num(v.heat),
    offers: list(v.offers).map(offerOf).filter((o): o is Offer => o !== null),
  };
}

function providerModelOf(v: unknown): SquareProviderModel | null {
  if (!isObj(v) || typeof v.model !== "string") return null;
  return { model: v.model, access: (typeof v.access === "string" ? v.access : "free") as SquareProviderModel["access"], price: priceOf(v.price) };
}

function providerOf(v: Obj): SquareProvider {
  return {
    total: num(v.total) ?? 0,
    free: num(v.free) ?? 0,
    quota: num(v.quota) ?? 0,
    paid: num(v.paid) ?? 0,
    score: num(v.score) ?? 0,
    models: list(v.models).map(providerModelOf).filter((m): m is SquareProviderModel => m !== null),
  };
}

/** The reply of get_model_square in the shape the pages read. */
export function squareOf(reply: unknown): Square {
  const doc = isObj(reply) ? reply : {};
  const providers: Record<string, SquareProvider> = {};
  if (isObj(doc.providers)) {
    for (const [id, entry] of Object.entries(doc.providers)) if (isObj(entry)) providers[id] = providerOf(entry);
  }
  return {
    generated_at: text(doc.generated_at),
    models: list(doc.models).map(modelOf).filter((m): m is SquareModel => m !== null),
    providers,
  };
}
