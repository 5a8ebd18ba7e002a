// The frame of the pages: the state they share (catalog, accounts, polled usage, gateway), the page the URL hash
// chooses, and the sidebar, title bar, toast and submission dialog around it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorText, pageApi } from "../bridge/commands";
import { AccountsPage } from "../pages/accounts/AccountsPage";
import { ConnectPage } from "../pages/connect/ConnectPage";
import { HomePage } from "../pages/home/HomePage";
import { ModelSquarePage } from "../pages/models/ModelSquarePage";
import { ProvidersPage } from "../pages/providers/ProvidersPage";
import { UsagePage } from "../pages/usage/UsagePage";
import { SubmitDialog } from "../submission/SubmitDialog";
import type { Account, AccountUsage, AppInfo, Catalog, GatewayInfo } from "../types";
import { SubmissionContext, type SubmissionPrefill } from "./context";
import { pageFromHash, type PageId, type SquarePreset } from "./navigation";
import { isMac } from "./platform";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { Toast, useToast } from "./toast";

export const USAGE_POLL_MS = 4000;

export function App() {
  const [page, setPage] = useState<PageId>(() => pageFromHash(window.location.hash));
  const [catalog, setCatalog] = useState<Catalog | null>(null);
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [usage, setUsage] = useState<AccountUsage[]>([]);
  const [gw, setGw] = useState<GatewayInfo | null>(null);
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [prefill, setPrefill] = useState<SubmissionPrefill | null>(null);
  const [preset, setPreset] = useState<SquarePreset>({});
  const [toast, notify] = useToast();
  const main = useRef<HTMLElement>(null);

  // The main column stays while its page changes: a page shown anew starts at its top, not at the
  // offset the page before it was scrolled to.
  useLayoutEffect(() => {
    main.current?.scrollTo(0, 0);
  }, [page]);

  const refreshAccounts = useCallback(
    () => pageApi.accounts().then(setAccounts, () => {}),
    [],
  );

  useEffect(() => {
    pageApi.catalog().then(setCatalog, (e) => notify(false, errorText(e)));
    pageApi.gateway().then(setGw, () => {});
    pageApi.appInfo().then(setInfo, () => setInfo(null));
    refreshAccounts();
    const poll = () => pageApi.usage().then(setUsage, () => {});
    poll();
    const timer = window.setInterval(poll, USAGE_POLL_MS);
    return () => window.clearInterval(timer);
  }, [notify, refreshAccounts]);

  const navigate = useCallback((id: PageId, next?: SquarePreset) => {
    setPreset(next ?? {});
    setPage(id);
    window.history.replaceState(null, "", `#${id}`);
  }, []);

  const openSubmission = useCallback((p?: SubmissionPrefill) => setPrefill(p ?? {}), []);
  const toProviders = useCallback(() => navigate("catalog"), [navigate]);

  const onRefresh = useCallback(
    () =>
      pageApi.catalog(true).then(
        (c) => {
          setCatalog(c);
          notify(true, "目录已更新");
        },
        (e) => notify(false, `更新失败：${errorText(e)}`),
      ),
    [notify],
  );

  const onAdded = useCallback(
    (account: Account) => {
      refreshAccounts().then(() => notify(true, `已添加 ${account.label}，Key 已存入系统钥匙串`));
    },
    [notify, refreshAccounts],
  );

  const content = (() => {
    switch (page) {
      case "home":
        return <HomePage catalog={catalog} notify={notify} onModels={(p) => navigate("models", p)} onProviders={toProviders} />;
      case "models":
        return (
          <ModelSquarePage
            key={JSON.stringify(preset)}
            preset={preset}
            catalog={catalog}
            accounts={accounts}
            notify={notify}
            onOpenProvider={toProviders}
          />
        );
      case "catalog":
        return <ProvidersPage catalog={catalog} accounts={accounts} notify={notify} onRefresh={onRefresh} onAdded={onAdded} />;
      case "accounts":
        return <AccountsPage accounts={accounts} usage={usage} onChange={refreshAccounts} notify={notify} onBrowse={toProviders} />;
      case "usage":
        return <UsagePage usage={usage} />;
      case "connect":
        return <ConnectPage accounts={accounts} catalog={catalog} gw={gw} onGw={setGw} notify={notify} />;
    }
  })();

  return (
    <SubmissionContext.Provider value={openSubmission}>
      <div className={isMac() ? "frame mac" : "frame"}>
        <Sidebar
          page={page}
          accountCount={accounts.length}
          usage={usage}
          gw={gw}
          info={info}
          notify={notify}
          onNavigate={(id) => navigate(id)}
          onSubmission={() => openSubmission({})}
        />
        <TitleBar />
        <main ref={main} className="main" data-page={page}>
          {content}
        </main>
        <Toast toast={toast} />
        {prefill && <SubmitDialog prefill={prefill} onClose={() => setPrefill(null)} notify={notify} />}
      </div>
    </SubmissionContext.Provider>
  );
}
