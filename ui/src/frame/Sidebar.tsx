// The sidebar: the brand, the page navigation with its counts, the submission entry, gateway box and version.
import { MessageSquarePlus } from "lucide-react";
import type { AccountUsage, AppInfo, GatewayInfo } from "../types";
import type { Notify } from "./context";
import { GatewayBox } from "./GatewayBox";
import { navPages, type PageId } from "./navigation";

interface SidebarProps {
  page: PageId;
  accountCount: number;
  usage: AccountUsage[];
  gw: GatewayInfo | null;
  info: AppInfo | null;
  notify: Notify;
  onNavigate: (id: PageId) => void;
  onSubmission: () => void;
}

export function Sidebar({ page, accountCount, usage, gw, info, notify, onNavigate, onSubmission }: SidebarProps) {
  const todayRequests = usage.reduce((sum, row) => sum + (row.today_requests || 0), 0);
  const badge = (id: PageId) => {
    if (id === "accounts" && accountCount > 0) return accountCount;
    if (id === "usage" && todayRequests > 0) return todayRequests;
    return null;
  };
  return (
    <aside className="sidebar">
      <div className="sidebar-drag" data-qn-drag-region="" />
      <div className="brand" data-qn-drag-region="">
        <img src="/icon.png" alt="" width={26} height={26} draggable={false} />
        <span>Rariruzadidav</span>
      </div>
      <nav aria-label="主导航" className="nav">
        {navPages.map(({ id, label, icon: Icon }) => {
          const n = badge(id);
          return (
            <button
              key={id}
              type="button"
              className={id === page ? "nav-item current" : "nav-item"}
              aria-current={id === page ? "page" : undefined}
              onClick={() => onNavigate(id)}
            >
              <Icon size={17} strokeWidth={2} aria-hidden="true" />
              <span className="nav-label">{label}</span>
              {n !== null && <span className="nav-count">{n}</span>}
            </button>
          );
        })}
        <button type="button" className="nav-item submit-entry" onClick={onSubmission}>
          <MessageSquarePlus size={17} strokeWidth={2} aria-hidden="true" />
          <span className="nav-label">提交 / 纠错</span>
        </button>
      </nav>
      <div className="sidebar-foot">
        <GatewayBox gw={gw} notify={notify} />
        {info && (
          <div className="version mono" title={info.bundled_data ? `内置数据 ${info.bundled_data}` : undefined}>
            v{info.version} · {info.commit}
          </div>
        )}
      </div>
    </aside>
  );
}
