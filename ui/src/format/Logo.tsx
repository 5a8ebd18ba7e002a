// Provider and model logos: the logo file drawn on a tile of the given size.
import type { SquareModel } from "../types";
import { modelLogoFile, providerLogoFile } from "./logos";

function LogoTile({ file, size }: { file: string; size: number }) {
  return (
    <span className="logo-tile" aria-hidden="true" style={{ width: size, height: size }} data-logo={file}>
      <img src={`/logos/${file}.svg`} alt="" width={Math.round(size * 0.62)} height={Math.round(size * 0.62)} draggable={false} />
    </span>
  );
}

export function ProviderLogo({ id, size = 40 }: { id: string; size?: number }) {
  return <LogoTile file={providerLogoFile(id)} size={size} />;
}

export function ModelLogo({ model, size = 40 }: { model: Pick<SquareModel, "vendor" | "id" | "name">; size?: number }) {
  return <LogoTile file={modelLogoFile(model)} size={size} />;
}
