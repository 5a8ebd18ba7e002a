// The one way pages reach native code, and the table of page-side command methods.
import type {
  Account, AccountUsage, AppInfo, Catalog, GatewayInfo, ModelAccounts, QuotaCheck, RequestRow,
  SessionStatus,
} from "../types";
import { inShell, invoke } from "./ipc";
import { squareOf } from "./square";

export const OUTSIDE_SHELL = "只能在Rariruzadidav 桌面端里运行";

export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!inShell()) return Promise.reject(new Error(OUTSIDE_SHELL));
  return invoke<T>(cmd, args);
}

/** The text a failed call is shown with: native texts unchanged, Errors as "Error: message". */
export function errorText(e: unknown): string {
  return String(e);
}

export const pageApi = {
  accountStatus: () => invokeCommand<SessionStatus>("account_status"),
  accountSendCode: (email: string) => invokeCommand<unknown>("account_send_code", { email, lang: "zh" }),
  accountVerify: (email: string, code: string) => invokeCommand<unknown>("account_verify", { email, code }),
  accountGithub: () => invokeCommand<unknown>("account_github"),
  accountLogout: () => invokeCommand<null>("account_logout"),
  submit: (entry: unknown) => invokeCommand<unknown>("submit_entry", { entry }),
  mySubmissions: () => invokeCommand<unknown>("my_submissions"),
  modelSquare: (refresh = false) => invokeCommand<unknown>("get_model_square", { refresh }).then(squareOf),
  recentRequests: (limit = 100) => invokeCommand<RequestRow[]>("recent_requests", { limit }),
  hourlyUsage: () => invokeCommand<number[]>("hourly_usage"),
  appInfo: () => invokeCommand<AppInfo>("app_info"),
  catalog: (refresh = false) => invokeCommand<Catalog>("get_catalog", { refresh }),
  accounts: () => invokeCommand<Account[]>("list_accounts"),
  addAccount: (providerId: string, key: string, baseUrl?: string | null) =>
    invokeCommand<Account>("add_account", { providerId, key, baseUrl: baseUrl ? baseUrl : null }),
  removeAccount: (id: string) => invokeCommand<null>("remove_account", { id }),
  setEnabled: (id: string, enabled: boolean) => invokeCommand<null>("set_enabled", { id, enabled }),
  setMargin: (id: string, margin: number) => invokeCommand<null>("set_margin", { id, margin }),
  testAccount: (id: string) => invokeCommand<string>("test_account", { id }),
  usage: () => invokeCommand<AccountUsage[]>("usage"),
  checkRemote: (id: string) => invokeCommand<QuotaCheck | null>("check_remote", { id }),
  gateway: () => invokeCommand<GatewayInfo>("gateway_info"),
  setPort: (port: number) => invokeCommand<GatewayInfo>("set_port", { port }),
  setApiKey: (key: string | null) => invokeCommand<GatewayInfo>("set_api_key", { key }),
  models: () => invokeCommand<ModelAccounts[]>("list_models"),
  routedModels: () => invokeCommand<ModelAccounts[]>("routed_models"),
  refreshModels: (id: string) => invokeCommand<number>("refresh_models", { id }),
  moveAccount: (id: string, delta: number) => invokeCommand<null>("move_account", { id, delta }),
  connectOpenRouter: () => invokeCommand<Account>("connect_openrouter"),
  openUrl: (url: string) => invokeCommand<null>("open_url", { url }),
};

export type PageApi = typeof pageApi;

/** Opens a web address in the user's browser; the page itself never navigates away. */
export function openLink(url: string | null | undefined): void {
  if (!url) return;
  pageApi.openUrl(url).catch(() => {});
}
