// The six pages and how the URL hash chooses one.
import { ChartColumn, House, KeyRound, LayoutGrid, Plug, Server, type LucideIcon } from "lucide-react";

export type PageId = "home" | "models" | "catalog" | "accounts" | "usage" | "connect";

export interface NavPage {
  id: PageId;
  label: string;
  icon: LucideIcon;
}

export const navPages: NavPage[] = [
  { id: "home", label: "首页", icon: House },
  { id: "models", label: "模型广场", icon: LayoutGrid },
  { id: "catalog", label: "供应商", icon: Server },
  { id: "accounts", label: "我的账号", icon: KeyRound },
  { id: "usage", label: "用量", icon: ChartColumn },
  { id: "connect", label: "接入工具", icon: Plug },
];

/** The page named by a URL hash ("#usage" or "usage"); the home page for anything else. */
export function pageFromHash(hash: string): PageId {
  const id = hash.startsWith("#") ? hash.slice(1) : hash;
  return navPages.some((p) => p.id === id) ? (id as PageId) : "home";
}

/** A preset handed to the model square when another page opens it. */
export interface SquarePreset {
  sort?: "heat" | "new";
  access?: "free";
  open?: string;
}
