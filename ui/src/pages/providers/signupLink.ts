// Where a provider's sign-up buttons lead, and what they say about it.
import { isWebLink } from "../../format/links";
import type { Provider } from "../../types";

export interface SignupLink {
  url: string;
  /** The row's icon button: its tooltip and accessible name. */
  label: string;
  /** The detail's button. */
  text: string;
  /** Set when the link is the homepage because the catalog knows no sign-up address. */
  note?: string;
}

export const HOMEPAGE_NOTE = "目录里还没有注册地址，先打开官网";

/**
 * The sign-up address; else the homepage, saying so; else null, and the page shows no button at all
 * rather than one that does nothing.
 */
export function signupLink(p: Pick<Provider, "signup" | "homepage">, name: string): SignupLink | null {
  if (isWebLink(p.signup?.url)) return { url: p.signup.url.trim(), label: `去 ${name} 注册`, text: "去注册" };
  if (isWebLink(p.homepage)) {
    return { url: p.homepage.trim(), label: `去 ${name} 官网`, text: "去官网", note: HOMEPAGE_NOTE };
  }
  return null;
}
