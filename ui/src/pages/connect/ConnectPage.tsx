import type { Notify } from "../../frame/context";
import { PageHead } from "../../frame/components";
import type { Account, Catalog, GatewayInfo } from "../../types";

export interface ConnectPageProps {
  accounts: Account[];
  catalog: Catalog | null;
  gw: GatewayInfo | null;
  onGw: (gw: GatewayInfo) => void;
  notify: Notify;
}

// Placeholder until the integration page is built.
export function ConnectPage(_props: ConnectPageProps) {
  return (
    <div className="page">
      <PageHead title="接入工具" />
      <p className="placeholder">这一页正在建设中。</p>
    </div>
  );
}
