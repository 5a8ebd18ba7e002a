import { useEffect, useState } from "react";
import { inShell } from "../bridge/ipc";
import { windowOps } from "../bridge/window";
import { isMac } from "./platform";

const line = { fill: "none", stroke: "currentColor", strokeWidth: 1 } as const;

/** The drawn title bar: a drag region with the window's caption buttons at its right end. */
export function TitleBar() {
  const showButtons = inShell() && !isMac();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!showButtons) return;
    let alive = true;
    let stop: (() => Promise<void>) | undefined;
    const read = () => windowOps.isMaximized().then((m) => alive && setMaximized(!!m), () => {});
    read();
    windowOps.onResized(read).then(
      (unlisten) => {
        if (alive) stop = unlisten;
        else unlisten().catch(() => {});
      },
      () => {},
    );
    return () => {
      alive = false;
      stop?.().catch(() => {});
    };
  }, [showButtons]);

  return (
    <div className="titlebar" data-qn-drag-region="">
      {showButtons && (
        <div className="caption-buttons">
          <button type="button" className="caption" aria-label="最小化" onClick={() => windowOps.minimize().catch(() => {})}>
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path d="M0 5.5h10" {...line} /></svg>
          </button>
          <button
            type="button"
            className="caption"
            aria-label={maximized ? "还原" : "最大化"}
            onClick={() => windowOps.toggleMaximize().catch(() => {})}
          >
            {maximized ? (
              <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
                <path d="M2.5 2.5V.5h7v7h-2" {...line} />
                <rect x=".5" y="2.5" width="7" height="7" {...line} />
              </svg>
            ) : (
              <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><rect x=".5" y=".5" width="9" height="9" {...line} /></svg>
            )}
          </button>
          <button type="button" className="caption close" aria-label="关闭" onClick={() => windowOps.close().catch(() => {})}>
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path d="M0 0l10 10M10 0L0 10" {...line} /></svg>
          </button>
        </div>
      )}
    </div>
  );
}
