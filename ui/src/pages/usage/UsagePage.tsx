import { PageHead } from "../../frame/components";
import type { AccountUsage } from "../../types";

export interface UsagePageProps {
  usage: AccountUsage[];
}

// Placeholder until the usage page is built.
export function UsagePage(_props: UsagePageProps) {
  return (
    <div className="page">
      <PageHead title="用量" sub="在这台电脑上记账，按每个供应商的免费额度限量。" />
      <p className="placeholder">这一页正在建设中。</p>
    </div>
  );
}
