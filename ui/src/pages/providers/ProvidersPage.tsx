// The providers page: the catalog's providers by region with their free quotas, filters and search, one-click
// OpenRouter sign-in, adding a key, and each provider's details.
import { Check, ChevronDown, ChevronUp, ExternalLink, Plus, RefreshCw, Search, TriangleAlert, Zap } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { errorText, openLink, pageApi } from "../../bridge/commands";
import type { Notify } from "../../frame/context";
import { ActionButton, IconButton, PageHead, Segmented } from "../../frame/components";
import { useBusy } from "../../frame/useBusy";
import { ProviderLogo } from "../../format/Logo";
import { providerName } from "../../format/models";
import { quotaCell, quotaText } from "../../format/quota";
import type { Account, Catalog, Provider, Square } from "../../types";
import { AddKeyDialog } from "./AddKeyDialog";
import { providerSections, regionCounts, type Region } from "./filter";
import { ProviderDetail } from "./ProviderDetail";
import { signupLink } from "./signupLink";

export interface ProvidersPageProps {
  catalog: Catalog | null;
  accounts: Account[];
  notify: Notify;
  onRefresh: () => Promise<unknown>;
  onAdded: (account: Account) => void;
}

function QuotaCells({ provider }: { provider: Provider }) {
  const withAmount = provider.quotas.filter((q) => q.amount !== null && q.amount !== undefined);
  if (withAmount.length === 0) {
    return (
      <div className="quota-cells">
        <div className="quota-cell">
          <div className="quota-number">见供应商</div>
          <div className="quota-unit">限额按供应商公布</div>
        </div>
      </div>
    );
  }
  return (
    <div className="quota-cells">
      {withAmount.slice(0, 2).map((q, i) => {
        const cell = quotaCell(q);
        return (
          <div key={i} className="quota-cell" title={quotaText(q)}>
            <div className="quota-number">{cell.number}</div>
            <div className="quota-unit">{cell.unit}</div>
          </div>
        );
      })}
    </div>
  );
}

export function ProvidersPage({ catalog, accounts, notify, onRefresh, onAdded }: ProvidersPageProps) {
  const [region, setRegion] = useState<Region>("all");
  const [apiOnly, setApiOnly] = useState(true);
  const [query, setQuery] = useState("");
  const [expanded, setExpanded] = useState<string | null>(null);
  const [adding, setAdding] = useState<Provider | null>(null);
  const [connecting, runConnect] = useBusy();
  const [refreshing, runRefresh] = useBusy();
  const [square, setSquare] = useState<Square | null>(null);

  useEffect(() => {
    pageApi.modelSquare().then(setSquare, () => setSquare(null));
  }, []);

  const providers = catalog?.providers ?? [];
  const owned = useMemo(() => new Set(accounts.map((a) => a.provider_id)), [accounts]);
  const counts = useMemo(() => regionCounts(providers, apiOnly), [providers, apiOnly]);
  const sections = useMemo(
    () => providerSections(providers, { apiOnly, region, query }, square),
    [providers, apiOnly, region, query, square],
  );

  const connect = () =>
    runConnect(() =>
      pageApi.connectOpenRouter().then(onAdded, (e) => notify(false, `授权没有完成：${errorText(e)}`)),
    );

  const toggle = (id: string) => setExpanded((cur) => (cur === id ? null : id));

  const mainButton = (p: Provider) => {
    const oneClick = p.id === "openrouter" && p.onboarding?.level === "L3";
    if (oneClick && owned.has(p.id)) {
      return (
        <button type="button" className="button" disabled title="已开通。供应商条款不允许一人多个账号">
          <Check size={14} aria-hidden="true" /> 已开通
        </button>
      );
    }
    if (oneClick) {
      return (
        <ActionButton busy={connecting} className="button primary" icon={<Zap size={14} aria-hidden="true" />} onClick={connect}>
          {connecting ? "等待浏览器授权" : "一键开通"}
        </ActionButton>
      );
    }
    if (p.api_usable) {
      return (
        <button type="button" className="button" onClick={() => setAdding(p)}>
          <Plus size={14} aria-hidden="true" /> 添加 Key
        </button>
      );
    }
    return null;
  };

  const sub = catalog
    ? `收录 ${providers.length} 个供应商，你已添加 ${owned.size} 个 · 目录更新于 ${(catalog.generated_at ?? "").slice(0, 10)}`
    : "正在加载目录…";

  return (
    <div className="page">
      <PageHead
        title="供应商"
        sub={sub}
        actions={
          <ActionButton busy={refreshing} icon={<RefreshCw size={14} aria-hidden="true" />} onClick={() => runRefresh(onRefresh)}>
            更新目录
          </ActionButton>
        }
      />
      <div className="toolbar">
        <Segmented
          label="地区"
          value={region}
          onChange={setRegion}
          options={[
            { value: "all", text: "全部", count: counts.all },
            { value: "cn", text: "国内", count: counts.cn },
            { value: "global", text: "海外", count: counts.global },
          ]}
        />
        <label className="switch">
          <input type="checkbox" checked={apiOnly} onChange={(e) => setApiOnly(e.target.checked)} />
          <span>只看能当 API 用的</span>
        </label>
        <label className="search grow">
          <Search size={15} aria-hidden="true" />
          <input type="search" placeholder="搜索供应商或模型，如 DeepSeek" value={query} onChange={(e) => setQuery(e.target.value)} />
        </label>
      </div>
      {catalog && sections.length === 0 && <p className="empty">没有符合条件的供应商。换个关键词，或者切到“全部”。</p>}
      {sections.map((s) => (
        <section key={s.region} className="provider-section" aria-label={s.title}>
          <h2>
            {s.title} <span className="muted">{s.providers.length}</span>
          </h2>
          <ul className="provider-list">
            {s.providers.map((p) => {
              const open = expanded === p.id;
              const name = providerName(p);
              const signup = signupLink(p, name);
              return (
                <li key={p.id} className={open ? "provider-item open" : "provider-item"} data-provider={p.id}>
                  <div className="provider-row" onClick={() => toggle(p.id)}>
                    <ProviderLogo id={p.id} />
                    <div className="provider-names">
                      <div className="provider-title">
                        <span className="provider-name">{name}</span>
                        {owned.has(p.id) && <span className="chip tone-good">已添加</span>}
                        {p.status !== "verified" && <span className="chip tone-warn">待核实</span>}
                      </div>
                      <div className="muted small ellipsis">{p.summary || p.homepage}</div>
                    </div>
                    <QuotaCells provider={p} />
                    <div className="provider-actions" onClick={(e) => e.stopPropagation()}>
                      {p.overage === "auto_paid" && (
                        <span className="danger-text" title="免费额度用完后会自动转为付费，记得在供应商开启“用完即停”">
                          <TriangleAlert size={16} aria-label="免费额度用完后会自动转为付费，记得在供应商开启“用完即停”" />
                        </span>
                      )}
                      {mainButton(p)}
                      {signup ? (
                        <IconButton label={signup.label} onClick={() => openLink(signup.url)}>
                          <ExternalLink size={15} />
                        </IconButton>
                      ) : (
                        // keeps the rows' quota cells and buttons in line
                        <span className="icon-button-space" aria-hidden="true" />
                      )}
                      <IconButton label={open ? "收起" : "详情"} onClick={() => toggle(p.id)}>
                        {open ? <ChevronUp size={15} /> : <ChevronDown size={15} />}
                      </IconButton>
                    </div>
                  </div>
                  {open && <ProviderDetail provider={p} onAdd={() => setAdding(p)} />}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
      {adding && <AddKeyDialog provider={adding} onClose={() => setAdding(null)} onAdded={onAdded} />}
    </div>
  );
}
