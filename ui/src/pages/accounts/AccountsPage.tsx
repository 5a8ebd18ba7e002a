import type { Notify } from "../../frame/context";
import { PageHead } from "../../frame/components";
import type { Account, AccountUsage } from "../../types";

export interface AccountsPageProps {
  accounts: Account[];
  usage: AccountUsage[];
  onChange: () => void;
  notify: Notify;
  onBrowse: () => void;
}

// Placeholder until the accounts page is built.
export function AccountsPage(_props: AccountsPageProps) {
  return (
    <div className="page">
      <PageHead title="我的账号" sub="Key 保存在系统钥匙串里，这里只记录账号和用量。" />
      <p className="placeholder">这一页正在建设中。</p>
    </div>
  );
}
