// Tests of the providers page's rules: region counts and sections under the filters and search, the key pattern hint,
// and where the sign-up buttons lead.
import { describe, expect, it } from "vitest";
import type { Provider } from "../../types";
import { providerSections, regionCounts } from "./filter";
import { compileKeyPattern, keyLooksWrong } from "./keyPattern";
import { HOMEPAGE_NOTE, signupLink } from "./signupLink";

const provider = (over: Partial<Provider>): Provider =>
  ({ id: "x", name: "X", name_zh: null, region: "global", api_usable: true, status: "verified", summary: null, tags: [], api: null, ...over }) as Provider;

const providers = [
  provider({ id: "sf", name: "SiliconFlow", name_zh: "硅基流动", region: "cn" }),
  provider({ id: "web", name: "WebOnly", region: "cn", api_usable: false }),
  provider({ id: "groq", name: "Groq", api: { free_models: ["llama-3.3-70b"] } as Provider["api"] }),
  provider({ id: "odd", name: "Odd", status: "unconfirmed", tags: ["DeepSeek"] }),
  provider({ id: "or", name: "OpenRouter", summary: "聚合平台" }),
];

describe("provider filters", () => {
  it("counts regions after the API filter", () => {
    expect(regionCounts(providers, true)).toEqual({ all: 4, cn: 1, global: 3 });
    expect(regionCounts(providers, false)).toEqual({ all: 5, cn: 2, global: 3 });
  });

  const layout = (apiOnly: boolean, region: "all" | "cn" | "global", query: string) =>
    providerSections(providers, { apiOnly, region, query }, { providers: { or: { score: 9 } } }).map(
      (s) => `${s.title}:${s.providers.map((p) => p.id).join(",")}`,
    );

  it.each([
    [true, "all", "", ["国内供应商:sf", "海外供应商:or,groq,odd"]],
    [false, "cn", "", ["国内供应商:sf,web"]],
    [true, "global", "", ["海外供应商:or,groq,odd"]],
    [true, "all", "LLAMA-3.3", ["海外供应商:groq"]],
    [true, "all", "deepseek", ["海外供应商:odd"]],
    [true, "all", "硅基", ["国内供应商:sf"]],
    [true, "all", "聚合", ["海外供应商:or"]],
    [true, "all", "zzz", []],
  ])("apiOnly=%s region=%s query=%j", (apiOnly, region, query, expected) =>
    expect(layout(apiOnly, region as "all", query)).toEqual(expected));
});

describe("key pattern", () => {
  it.each([
    ["^gsk_[A-Za-z0-9]{8}$", "gsk_abcd1234", false],
    ["^gsk_[A-Za-z0-9]{8}$", "  gsk_abcd1234 ", false],
    ["^gsk_[A-Za-z0-9]{8}$", "sk-wrong", true],
    ["^gsk_", "   ", false],
    ["([unclosed", "anything", false],
    [null, "anything", false],
  ])("pattern %j, key %j → hint %s", (pattern, key, hint) => expect(keyLooksWrong(compileKeyPattern(pattern), key)).toBe(hint));
});

describe("signupLink", () => {
  const withLinks = (url: string, homepage: string) => ({ signup: { url } as Provider["signup"], homepage });
  it.each([
    ["the sign-up address", "https://x.test/signup", "https://x.test", { url: "https://x.test/signup", label: "去 X 注册", text: "去注册" }],
    ["the homepage, saying so", "", "https://x.test", { url: "https://x.test", label: "去 X 官网", text: "去官网", note: HOMEPAGE_NOTE }],
    ["the homepage when the sign-up text is no web address", "mailto:sales@x.test", " https://x.test ", { url: "https://x.test", label: "去 X 官网", text: "去官网", note: HOMEPAGE_NOTE }],
    ["nothing without either", "", "", null],
    ["nothing for addresses the shell would not open", "javascript:alert(1)", "x.test", null],
  ])("leads to %s", (_, url, homepage, link) => {
    expect(signupLink(withLinks(url, homepage), "X")).toEqual(link);
  });
});
