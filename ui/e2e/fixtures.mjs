// Small command replies for the browser tests.

const DAY = 86_400_000;
export const daysAgo = (n, now = Date.now()) => new Date(now - n * DAY).toISOString().slice(0, 10);

const quota = (over) => ({
  unit: "requests", amount: 1000, period: "day", reset: null, scope: "account", models: null, condition: null,
  expires_days: null, note: null, evidence: "https://evidence.test/limits", ...over,
});

export const provider = (over) => ({
  id: "x", name: "X", name_zh: null, homepage: "https://x.test", region: "global", api_usable: true,
  status: "verified", last_verified: "2026-06-01", summary: null,
  api: { protocol: ["openai"], base_url: "https://api.x.test/v1", anthropic_base_url: null, free_models: [], free_model_rule: null },
  signup: { url: "https://x.test/signup", requires: ["email"], regions_blocked: [], notes: null },
  quotas: [], overage: "blocked",
  onboarding: { level: "L2", key_page: null, key_pattern: null, quota_api: null, quota_headers: [], oauth: null },
  terms: [], tags: [], ...over,
});

export const catalog = {
  version: 1,
  generated_at: "2026-07-01T08:00:00Z",
  providers: [
    provider({
      id: "openrouter", name: "OpenRouter", summary: "聚合很多模型的平台",
      api: { protocol: ["openai"], base_url: "https://openrouter.ai/api/v1", anthropic_base_url: null, free_models: [], free_model_rule: ":free" },
      quotas: [quota({ amount: 50 }), quota({ amount: 20, period: "minute" })],
      onboarding: { level: "L3", key_page: "https://openrouter.ai/keys", key_pattern: "^sk-or-v1-[a-f0-9]{64}$", quota_api: null, quota_headers: [], oauth: null },
    }),
    provider({
      id: "groq", name: "Groq", summary: "很快的推理",
      api: { protocol: ["openai"], base_url: "https://api.groq.com/openai/v1", anthropic_base_url: null, free_models: ["llama-3.3-70b-versatile"], free_model_rule: null },
      quotas: [quota({ amount: 14400 }), quota({ unit: "tokens", amount: 500000, period: "day", models: "Llama" }), quota({ amount: 30, period: "minute" })],
      onboarding: { level: "L2", key_page: "https://console.groq.com/keys", key_pattern: "^gsk_[A-Za-z0-9]{20,}$", quota_api: null, quota_headers: [], oauth: null },
      terms: [{ point: "禁止转售", url: "https://groq.test/terms" }],
    }),
    provider({
      id: "siliconflow", name: "SiliconFlow", name_zh: "硅基流动", region: "cn", overage: "auto_paid",
      quotas: [quota({ unit: "cny", amount: 14, period: "one-time", condition: "新用户注册赠送" })],
      signup: { url: "https://sf.test/signup", requires: ["phone_cn", "real_name"], regions_blocked: ["美国"], notes: "需要大陆手机号" },
    }),
    provider({ id: "webonly", name: "WebOnly", name_zh: "网页版", region: "cn", api_usable: false, api: null, last_verified: "" }),
    provider({ id: "rumor", name: "Rumor AI", status: "unconfirmed", summary: "<b>not bold</b>" }),
  ],
};

export const account = (over) => ({
  id: "groq", provider_id: "groq", label: "Groq", base_url: "https://api.groq.com/openai/v1", enabled: true,
  margin: 0.9, limits: [], added_at: "2026-07-01T00:00:00Z", anthropic_base_url: null, model_suffix: null,
  models: [], quota_headers: [], quota_api: null, ...over,
});

const model = (over) => ({
  id: "m", key: null, name: "M", vendor: null, description: "", description_source: null, context_length: null,
  input_modalities: ["text"], tools: false, reasoning: false, created: null, hugging_face_id: null, heat: 0,
  offers: [], ...over,
});

export function square(now = Date.now()) {
  const manyFree = Array.from({ length: 15 }, (_, i) => ({ model: `groq/free-model-${i + 1}`, access: "free", price: null }));
  return {
    generated_at: "2026-07-02T03:04:05Z",
    models: [
      model({
        id: "deepseek/deepseek-v4.1-flash", key: "deepseek-v4-1-flash", name: "DeepSeek V4.1 Flash", vendor: "DeepSeek",
        description: "快速的对话模型", description_source: "models.dev", context_length: 131072, tools: true, heat: 90,
        created: daysAgo(3, now), hugging_face_id: "deepseek-ai/DeepSeek-V4.1-Flash",
        offers: [{ provider: "siliconflow", model: "deepseek-ai/DeepSeek-V4.1-Flash", access: "quota", price: null }],
      }),
      model({
        id: "meta/llama-3.3-70b", name: "Llama 3.3 70B", vendor: "Meta", heat: 80, created: daysAgo(400, now),
        offers: [
          { provider: "groq", model: "llama-3.3-70b-versatile", access: "free", price: null },
          { provider: "openrouter", model: "meta-llama/llama-3.3-70b-instruct:free", access: "free", price: null },
          { provider: "paidhost", model: "llama-3.3-70b", access: "paid", price: { input: 0.15, output: 0.6 } },
        ],
      }),
      model({
        id: "qwen/qwen3-vl", name: "Qwen3 VL", heat: 70, input_modalities: ["text", "image"], reasoning: true,
        offers: [{ provider: "openrouter", model: "qwen/qwen3-vl:free", access: "quota", price: null }],
      }),
      model({
        id: "acme/premium", name: "Premium", vendor: "Acme", heat: 60,
        offers: [{ provider: "paidhost", model: "acme-premium", access: "paid", price: { input: 1, output: 2 } }],
      }),
      model({
        id: "zai/glm-5", name: "GLM 5", vendor: "Z.ai", heat: 50, created: daysAgo(10, now),
        offers: [{ provider: "groq", model: "glm-5", access: "free", price: null }],
      }),
    ],
    providers: {
      groq: { total: 16, free: 15, quota: 0, paid: 1, score: 30, models: [...manyFree, { model: "groq/paid-one", access: "paid", price: { input: 0.5, output: 1.5 } }] },
      openrouter: { total: 2, free: 0, quota: 2, paid: 0, score: 10, models: [] },
      siliconflow: { total: 1, free: 0, quota: 1, paid: 0, score: 5, models: [{ model: "deepseek-ai/DeepSeek-V4.1-Flash", access: "quota", price: null }] },
    },
  };
}

export const gateway = { running: true, base_url: "http://127.0.0.1:17890", port: 17890, api_key: "qn-0123", error: null };
export const appInfo = { version: "0.1.3", commit: "abc1234", bundled_data: "2026-07-02" };
export const usageRow = (over) => ({
  account_id: "groq", label: "Groq", enabled: true, blocked_until: null, blocked_reason: null, limits: [],
  today_requests: 0, today_tokens: 0, remote: null, remote_supported: false, ...over,
});

/** Replies of a normal start: catalog, gateway, app info, one account, usage. */
export function baseReplies(now = Date.now()) {
  return {
    get_catalog: catalog,
    gateway_info: gateway,
    app_info: appInfo,
    list_accounts: [account({})],
    usage: [usageRow({ today_requests: 12 })],
    get_model_square: square(now),
    list_models: [],
  };
}
