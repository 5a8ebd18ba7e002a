// The home page: the model square's four rows of models and providers, each with a link to the whole list.
import { ChevronRight } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { errorText, pageApi } from "../../bridge/commands";
import type { Notify } from "../../frame/context";
import { PageHead } from "../../frame/components";
import type { SquarePreset } from "../../frame/navigation";
import { accessLabel } from "../../format/labels";
import { ProviderLogo } from "../../format/Logo";
import { modelTags, providerName } from "../../format/models";
import { quotaText } from "../../format/quota";
import { Tag } from "../../format/Tag";
import type { Catalog, Provider, Square, SquareModel } from "../../types";
import { ModelCard } from "../models/shared";
import { homeRows } from "./rows";

export interface HomePageProps {
  catalog: Catalog | null;
  notify: Notify;
  onModels: (preset: SquarePreset) => void;
  onProviders: () => void;
}

function Row({ title, sub, onAll, children }: { title: string; sub: string; onAll: () => void; children: ReactNode }) {
  return (
    <section className="home-row">
      <div className="row-head">
        <div>
          <h2>{title}</h2>
          <p className="muted small">{sub}</p>
        </div>
        <button type="button" className="link-button" onClick={onAll}>
          查看全部 <ChevronRight size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="card-row">{children}</div>
    </section>
  );
}

export function HomePage({ catalog, notify, onModels, onProviders }: HomePageProps) {
  const [square, setSquare] = useState<Square | null>(null);

  useEffect(() => {
    pageApi.modelSquare().then(setSquare, (e) => notify(false, errorText(e)));
  }, [notify]);

  if (!square) {
    return (
      <div className="page">
        <PageHead title="首页" sub="正在加载…" />
      </div>
    );
  }

  const rows = homeRows(square, catalog);
  const count = square.models?.length ?? 0;
  const modelCard = (m: SquareModel) => {
    const first = m.offers[0];
    const access = first ? accessLabel(first.access) : null;
    return (
      <ModelCard
        key={m.id}
        model={m}
        catalog={catalog}
        onClick={() => onModels({ open: m.id })}
        tags={
          <>
            {access && <Tag text={access.text} tone={access.tone} />}
            {modelTags(m)
              .filter((t) => t.text !== "对话")
              .map((t) => <Tag key={t.text} text={t.text} tone="plain" />)}
          </>
        }
      />
    );
  };
  const providerCard = (p: Provider) => {
    const s = square.providers?.[p.id];
    return (
      <button key={p.id} type="button" className="provider-card" onClick={onProviders}>
        <div className="model-card-head">
          <ProviderLogo id={p.id} size={34} />
          <div className="model-card-names">
            <div className="model-title">{providerName(p)}</div>
            <div className="model-providers">
              {s ? `模型 ${s.total ?? 0} 个（免费 ${(s.free ?? 0) + (s.quota ?? 0)} · 付费 ${s.paid ?? 0}）` : ""}
            </div>
          </div>
        </div>
        <p className="provider-card-quota small muted">{p.quotas.length > 0 ? quotaText(p.quotas[0]) : ""}</p>
      </button>
    );
  };

  return (
    <div className="page">
      <PageHead
        title="首页"
        sub={`agent 实时检查国内外最新的免费 Token · ${count} 个可以免费调用的模型 · 更新于 ${(square.generated_at ?? "").slice(0, 10)}`}
      />
      <Row title="免费好模型" sub="先看能否长期免费用，再看下载量、供应商数和发布时间" onAll={() => onModels({ sort: "heat" })}>
        {rows.popular.map(modelCard)}
      </Row>
      <Row title="推荐供应商" sub="按免费提供的模型排序，长期免费的权重最高" onAll={onProviders}>
        {rows.providers.map(providerCard)}
      </Row>
      {rows.recent.length > 0 && (
        <Row title="新模型" sub="最近 45 天上线、可以免费调用的模型" onAll={() => onModels({ sort: "new" })}>
          {rows.recent.map(modelCard)}
        </Row>
      )}
      <Row
        title="不限期免费"
        sub="供应商列为免费模型、不消耗额度（通常有限速），以供应商公布为准"
        onAll={() => onModels({ access: "free" })}
      >
        {rows.alwaysFree.map(modelCard)}
      </Row>
    </div>
  );
}
