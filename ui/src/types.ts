// Shapes of the native command replies as the pages read them.

export type Unit = "requests" | "tokens";

export type Window =
  | { kind: "rolling"; seconds: number }
  | { kind: "calendar"; period: string; hour: number; minute: number; tz: string }
  | { kind: "one_time" };

export interface Limit {
  unit: Unit;
  cap: number;
  amount: number;
  window: Window;
  label: string;
}

export interface Account {
  id: string;
  provider_id: string;
  label: string;
  base_url: string;
  enabled: boolean;
  margin: number;
  limits: Limit[];
  added_at: string;
  anthropic_base_url: string | null;
  model_suffix: string | null;
  models: string[];
  quota_headers: string[];
  quota_api: string | null;
}

export interface Quota {
  unit: string;
  amount: number | null;
  period: string;
  reset: string | null;
  scope?: string;
  models: string | null;
  condition: string | null;
  expires_days: number | null;
  note: string | null;
  evidence: string;
}

export interface Api {
  protocol: string[];
  base_url: string;
  anthropic_base_url: string | null;
  free_models: string[];
  free_model_rule: string | null;
}

export interface Signup {
  url: string;
  requires: string[];
  regions_blocked: string[];
  notes: string | null;
}

export interface Term {
  point: string;
  url: string;
}

export interface Onboarding {
  level: string;
  key_page: string | null;
  key_pattern: string | null;
  quota_api: string | null;
  quota_headers: string[];
  oauth: unknown;
}

export interface Provider {
  id: string;
  name: string;
  name_zh: string | null;
  homepage: string;
  region: string;
  api_usable: boolean;
  status: string;
  last_verified: string;
  summary: string | null;
  api: Api | null;
  signup: Signup;
  quotas: Quota[];
  overage: string;
  onboarding: Onboarding;
  terms: Term[];
  tags: string[];
}

export interface Catalog {
  version: number;
  generated_at: string | null;
  providers: Provider[];
}

export interface LimitUsage {
  label: string;
  unit: Unit;
  used: number;
  cap: number;
  amount: number;
  resets_at: string | null;
}

export interface QuotaItem {
  label: string;
  unit: string;
  left: number;
  limit: number | null;
  resets_at: string | null;
  gates_free: boolean;
}

export interface QuotaCheck {
  checked_at: string;
  items: QuotaItem[];
  error: string | null;
}

export interface AccountUsage {
  account_id: string;
  label: string;
  enabled: boolean;
  blocked_until: string | null;
  blocked_reason: string | null;
  limits: LimitUsage[];
  today_requests: number;
  today_tokens: number;
  remote: QuotaCheck | null;
  remote_supported: boolean;
}

export interface ModelAccounts {
  id: string;
  accounts: string[];
}

export interface RequestRow {
  account_id: string;
  ts: number;
  model: string | null;
  status: number | null;
  prompt_tokens: number;
  completion_tokens: number;
}

export interface GatewayInfo {
  running: boolean;
  base_url: string | null;
  port: number;
  api_key: string;
  error: string | null;
}

export interface AppInfo {
  version: string;
  commit: string;
  bundled_data: string | null;
}

export interface SessionStatus {
  available: boolean;
  github: boolean;
  user: unknown;
}

/** "account" is added by the pages for offers that come from the user's own accounts. */
export type Access = "free" | "quota" | "paid" | "account";

export interface Price {
  input: number | null;
  output: number | null;
}

export interface Offer {
  provider: string;
  model: string;
  access?: Access;
  price?: Price | null;
}

export interface SquareModel {
  id: string;
  key?: string | null;
  name: string;
  vendor?: string | null;
  description?: string | null;
  description_source?: string | null;
  context_length?: number | null;
  input_modalities?: string[];
  tools?: boolean;
  reasoning?: boolean;
  created?: string | null;
  hugging_face_id?: string | null;
  heat?: number | null;
  offers: Offer[];
}

export interface SquareProviderModel {
  model: string;
  access: Access;
  price?: Price | null;
}

export interface SquareProvider {
  total?: number;
  free?: number;
  quota?: number;
  paid?: number;
  score?: number;
  models?: SquareProviderModel[];
}

/** The model-directory document as `get_model_square` replies it. */
export interface Square {
  generated_at?: string | null;
  models?: SquareModel[];
  providers?: Record<string, SquareProvider>;
}
