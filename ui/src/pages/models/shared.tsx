// Display pieces shared by the home page and the model square.
import type { ReactNode } from "react";
import { ModelLogo } from "../../format/Logo";
import { providerName } from "../../format/models";
import type { Catalog, Provider, SquareModel } from "../../types";

export function findProvider(catalog: Catalog | null, id: string): Provider | undefined {
  return catalog?.providers.find((p) => p.id === id);
}

/** The provider label of an offer: its catalog name, or the id while the catalog lacks it. */
export function providerLabel(catalog: Catalog | null, id: string): string {
  const p = findProvider(catalog, id);
  return p ? providerName(p) : id;
}

export function modelTitle(m: Pick<SquareModel, "vendor" | "name">): string {
  return m.vendor ? `${m.vendor} / ${m.name}` : m.name;
}

export function providersLine(m: SquareModel, catalog: Catalog | null): string {
  const labels = m.offers.map((o) => providerLabel(catalog, o.provider));
  if (labels.length > 2) return `${labels.slice(0, 2).join("、")} 等 ${labels.length} 个供应商`;
  return labels.join("、");
}

export function ModelCard({
  model, catalog, onClick, description, tags, ribbon,
}: {
  model: SquareModel;
  catalog: Catalog | null;
  onClick: () => void;
  description?: ReactNode;
  tags: ReactNode;
  ribbon?: boolean;
}) {
  return (
    <button type="button" className="model-card" onClick={onClick}>
      {ribbon && <span className="ribbon">New</span>}
      <div className="model-card-head">
        <ModelLogo model={model} size={34} />
        <div className="model-card-names">
          <div className="model-title">{modelTitle(model)}</div>
          <div className="model-providers">{providersLine(model, catalog)}</div>
        </div>
      </div>
      {description}
      <div className="tag-row">{tags}</div>
    </button>
  );
}
