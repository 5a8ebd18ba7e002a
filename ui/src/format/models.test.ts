// Tests of the model and provider helpers: name keys, tags, dates, provider order, logo files, what a usage bar shows.
import { describe, expect, it } from "vitest";
import type { Provider, SquareModel } from "../types";
import { modelLogoFile, providerLogoFile } from "./logos";
import { meterParts } from "./meter";
import { daysSince, isNewModel, modelKeys, modelNameKey, modelTags, providerOrder } from "./models";

const model = (over: Partial<SquareModel>): SquareModel => ({ id: "x/y", name: "Y", offers: [], ...over });

describe("modelNameKey", () => {
  it.each([
    ["deepseek/DeepSeek-V4.1-Flash:free", "deepseek-v4-1-flash"],
    ["some-model-free-250101", "some-model"],
    ["vendor/some-model-ga-250101", "some-model"],
    ["qwen/Qwen3 Coder_Plus", "qwen3-coder-plus"],
    ["glm-4.5-free", "glm-4-5"],
    ["model-20250101", "model-20250101"],
    ["a/b/c-123456", "c"],
    ["plain", "plain"],
  ])("%s → %s", (id, key) => expect(modelNameKey(id)).toBe(key));

  it("collects distinct keys of a model", () => {
    const m = model({
      id: "deepseek/deepseek-v4.1-flash",
      key: "deepseek-v4-1-flash",
      offers: [
        { provider: "a", model: "DeepSeek-V4.1-Flash:free" },
        { provider: "b", model: "deepseek-ai/deepseek-v4-1-flash-250101" },
        { provider: "c", model: "ds-flash" },
      ],
    });
    expect(modelKeys(m)).toEqual(["deepseek-v4-1-flash", "ds-flash"]);
  });
});

describe("modelTags", () => {
  it("lists tags in order with tones", () => {
    const tags = modelTags(
      model({
        description_source: "x",
        input_modalities: ["text", "image", "video", "audio"],
        tools: true,
        reasoning: true,
        context_length: 131_072,
      }),
    );
    expect(tags.map((t) => t.text)).toEqual(["对话", "视觉", "视频理解", "音频", "工具调用", "推理模型", "128K"]);
    expect(tags.map((t) => t.tone)).toEqual(["blue", "plain", "plain", "plain", "plain", "plain", "plain"]);
  });
  it("gives nothing for a bare model", () => expect(modelTags(model({}))).toEqual([]));
});

describe("dates", () => {
  const now = Date.parse("2026-03-10T15:00:00Z");
  it.each([
    ["2026-03-10", 0],
    ["2026-03-09T23:59:59Z", 1],
    ["2026-01-24", 45],
    [null, Infinity],
    ["garbage", Infinity],
  ])("daysSince(%s) = %s", (d, n) => expect(daysSince(d, now)).toBe(n));

  it.each([
    ["2026-02-18T15:00:01Z", true],
    ["2026-02-17", false],
    [null, false],
  ])("isNewModel(%s) = %s", (d, yes) => expect(isNewModel(d, now)).toBe(yes));
});

describe("providerOrder", () => {
  const p = (id: string, status: string, name: string): Provider => ({ id, status, name, name_zh: null }) as Provider;
  it("puts verified first, then higher score, then name", () => {
    const list = [p("c", "unconfirmed", "C"), p("b", "verified", "B"), p("a", "verified", "A"), p("d", "verified", "D")];
    const square = { providers: { d: { score: 5 } } };
    expect([...list].sort(providerOrder(square)).map((x) => x.id)).toEqual(["d", "a", "b", "c"]);
    expect([...list].sort(providerOrder(null)).map((x) => x.id)).toEqual(["a", "b", "d", "c"]);
  });
});

describe("logos", () => {
  it.each([
    ["groq", "groq"],
    ["groq-2", "groq"],
    ["siliconflow-3", "siliconcloud-color"],
    ["unknown-provider", "generic"],
    ["toString", "generic"],
  ])("provider %s → %s", (id, file) => expect(providerLogoFile(id)).toBe(file));

  it.each([
    [{ vendor: "Google", id: "google/gemma-3-27b-it", name: "Gemma 3 27B" }, "gemma-color"],
    [{ vendor: null, id: "google/gemini-2.5-flash", name: "Gemini 2.5 Flash" }, "gemini-color"],
    [{ vendor: "Zhipu", id: "glm-4.5", name: "GLM 4.5" }, "zhipu-color"],
    [{ vendor: null, id: "meta-llama/llama-3.3-70b", name: "Llama" }, "meta-color"],
    [{ vendor: null, id: "tencent/hy3", name: "HY 3" }, "hunyuan-color"],
    [{ vendor: null, id: "x/stepfun-ai", name: "Step" }, "stepfun-color"],
    [{ vendor: null, id: "ring-1t", name: "Ring 1T" }, "ling-color"],
    [{ vendor: null, id: "openai/gpt-oss-20b", name: "gpt-oss" }, "openai"],
    [{ vendor: null, id: "acme/thing", name: "Thing" }, "generic"],
  ])("model %# → %s", (m, file) => expect(modelLogoFile(m)).toBe(file));
});

describe("meterParts", () => {
  const row = (over: object) => ({ label: "1000 requests / day", unit: "requests" as const, used: 0, cap: 900, ...over });
  it.each([
    [row({ used: 100 }), "今日", "100 / 900", "ok"],
    [row({ label: "500000 tokens / month", unit: "tokens", used: 400_000, cap: 450_000 }), "本月 Token", "400K / 450K", "warn"],
    [row({ label: "3 requests / day（数量太小，按全额限量）", used: 3, cap: 3 }), "day（数量太小，按全额限量）", "3 / 3", "full"],
    [row({ label: "10 requests", used: 1, cap: 10 }), "", "1 / 10", "ok"],
    [row({ label: "10 requests / one-time", used: 20, cap: 10 }), "总额", "20 / 10", "full"],
  ])("%#", (r, period, figures, level) => {
    const m = meterParts(r);
    expect([m.period, m.figures, m.level]).toEqual([period, figures, level]);
    expect(m.share).toBeLessThanOrEqual(100);
  });
  it("fills completely once the cap is passed", () => expect(meterParts(row({ used: 2000 })).share).toBe(100));
});
