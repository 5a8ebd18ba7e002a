// The model square: every model free to call, merged with the user's own, with search, filters, sort, dialog.
import { RefreshCw, Search } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { errorText, pageApi } from "../../bridge/commands";
import type { Notify } from "../../frame/context";
import { ActionButton, PageHead, Segmented } from "../../frame/components";
import { useBusy } from "../../frame/useBusy";
import type { SquarePreset } from "../../frame/navigation";
import { isNewModel, modelTags } from "../../format/models";
import { Tag } from "../../format/Tag";
import type { Account, Catalog, ModelAccounts, Square, SquareModel } from "../../types";
import { filterModels, offerProviders, type AccessFilter, type Capability, type SquareSort } from "./filter";
import { mergeAccountModels } from "./merge";
import { ModelDialog } from "./ModelDialog";
import { ModelCard, providerLabel } from "./shared";

export interface ModelSquarePageProps {
  preset: SquarePreset;
  catalog: Catalog | null;
  accounts: Account[];
  notify: Notify;
  onOpenProvider: () => void;
}

export function ModelSquarePage({ preset, catalog, accounts, notify, onOpenProvider }: ModelSquarePageProps) {
  const [square, setSquare] = useState<Square | null>(null);
  const [listed, setListed] = useState<ModelAccounts[]>([]);
  const [query, setQuery] = useState("");
  const [capability, setCapability] = useState<Capability>("all");
  const [access, setAccess] = useState<AccessFilter>(preset.access ?? "all");
  const [provider, setProvider] = useState("all");
  const [sort, setSort] = useState<SquareSort>(preset.sort ?? "heat");
  const [open, setOpen] = useState<SquareModel | null>(null);
  const [refreshing, runRefresh] = useBusy();

  useEffect(() => {
    pageApi.modelSquare().then(
      (sq) => {
        setSquare(sq);
        if (preset.open) {
          const m = (sq.models ?? []).find((x) => x.id === preset.open);
          if (m) setOpen(m);
        }
      },
      (e) => notify(false, errorText(e)),
    );
    // The page is created anew for every preset, so this runs once per page.
  }, []);

  useEffect(() => {
    pageApi.models().then(setListed, () => setListed([]));
  }, [accounts]);

  const merged = useMemo(() => mergeAccountModels(square?.models ?? [], listed, accounts), [square, listed, accounts]);
  const shown = useMemo(
    () => filterModels(merged, { access, provider, capability, query, sort }),
    [merged, access, provider, capability, query, sort],
  );
  const providers = useMemo(() => offerProviders(merged), [merged]);
  const enabledProviders = useMemo(() => new Set(accounts.filter((a) => a.enabled).map((a) => a.provider_id)), [accounts]);

  const refresh = () =>
    runRefresh(() =>
      pageApi.modelSquare(true).then(
        (sq) => {
          setSquare(sq);
          notify(true, "模型列表已更新");
        },
        (e) => notify(false, `更新失败：${errorText(e)}`),
      ),
    );

  const sub = square
    ? `可以免费调用的模型 ${merged.length} 个 · 更新于 ${(square.generated_at ?? "").slice(0, 10)}`
    : "正在加载…";

  return (
    <div className="page">
      <PageHead
        title="模型广场"
        sub={sub}
        actions={
          <ActionButton busy={refreshing} icon={<RefreshCw size={14} aria-hidden="true" />} onClick={refresh}>
            更新
          </ActionButton>
        }
      />
      <div className="toolbar">
        <label className="search">
          <Search size={15} aria-hidden="true" />
          <input type="search" placeholder="搜索模型名称" value={query} onChange={(e) => setQuery(e.target.value)} />
        </label>
        <Segmented
          label="能力"
          value={capability}
          onChange={setCapability}
          options={[
            { value: "all", text: "全部" },
            { value: "vision", text: "视觉" },
            { value: "tools", text: "工具调用" },
            { value: "reasoning", text: "推理" },
          ]}
        />
        <select aria-label="调用方式" value={access} onChange={(e) => setAccess(e.target.value as AccessFilter)}>
          <option value="all">全部方式</option>
          <option value="free">只看免费</option>
        </select>
        <select aria-label="供应商" value={provider} onChange={(e) => setProvider(e.target.value)}>
          <option value="all">全部供应商</option>
          {providers.map((id) => (
            <option key={id} value={id}>
              {providerLabel(catalog, id)}
            </option>
          ))}
        </select>
        <select aria-label="排序" value={sort} onChange={(e) => setSort(e.target.value as SquareSort)}>
          <option value="heat">推荐</option>
          <option value="new">最新上线</option>
          <option value="platforms">供应商最多</option>
        </select>
      </div>
      {square && shown.length === 0 && <p className="empty">没有符合条件的模型。</p>}
      {square && shown.length > 0 && (
        <div className="model-grid">
          {shown.map((m) => {
            const ready = m.offers.some((o) => o.access !== "paid" && enabledProviders.has(o.provider));
            return (
              <ModelCard
                key={m.id}
                model={m}
                catalog={catalog}
                ribbon={isNewModel(m.created)}
                onClick={() => setOpen(m)}
                description={<p className="model-card-desc">{m.description ? m.description : "暂无介绍。"}</p>}
                tags={
                  <>
                    {ready && <Tag text="可直接用" tone="good" />}
                    {modelTags(m).map((t) => <Tag key={t.text} text={t.text} tone={t.tone} />)}
                  </>
                }
              />
            );
          })}
        </div>
      )}
      {open && (
        <ModelDialog
          model={open}
          catalog={catalog}
          enabledProviders={enabledProviders}
          notify={notify}
          onClose={() => setOpen(null)}
          onOpenProvider={onOpenProvider}
        />
      )}
    </div>
  );
}
