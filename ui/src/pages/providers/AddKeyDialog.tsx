// The dialog that adds an account from a pasted key: a format warning, the API address (own domain only).
import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, openLink, pageApi } from "../../bridge/commands";
import { ActionButton } from "../../frame/components";
import { useFocusReturn } from "../../frame/useFocusReturn";
import { isWebLink } from "../../format/links";
import { ProviderLogo } from "../../format/Logo";
import { providerName } from "../../format/models";
import type { Account, Provider } from "../../types";
import { compileKeyPattern, keyLooksWrong } from "./keyPattern";

export function AddKeyDialog({
  provider, onClose, onAdded,
}: {
  provider: Provider;
  onClose: () => void;
  onAdded: (account: Account) => void;
}) {
  const returnFocus = useFocusReturn();
  const prefilled = provider.api?.base_url ?? "";
  const [key, setKey] = useState("");
  const [address, setAddress] = useState(prefilled);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const pattern = useMemo(() => compileKeyPattern(provider.onboarding?.key_pattern), [provider]);
  const keyPage = provider.onboarding?.key_page;
  // A save outlives its dialog when the user closes it meanwhile; its answer must then leave alone the
  // dialog the user may have opened since.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const save = () => {
    setSaving(true);
    setError(null);
    pageApi.addAccount(provider.id, key, address !== prefilled ? address : null).then(
      (account) => {
        if (shown.current) {
          setSaving(false);
          onClose();
        }
        onAdded(account);
      },
      (e) => {
        setSaving(false);
        setError(errorText(e));
      },
    );
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="backdrop" />
        <Dialog.Content className="dialog add-key-dialog" aria-describedby={undefined} onCloseAutoFocus={returnFocus}>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              if (key.trim() && !saving) save();
            }}
          >
            <div className="dialog-head">
              <ProviderLogo id={provider.id} size={44} />
              <div className="dialog-titles">
                <Dialog.Title>添加 {providerName(provider)}</Dialog.Title>
                <div className="muted small">Key 只保存在这台电脑的系统钥匙串里。</div>
              </div>
            </div>
            <label className="field">
              <span className="field-label">API Key</span>
              <input
                type="password"
                autoFocus
                autoComplete="off"
                placeholder="粘贴在供应商上创建的 Key"
                value={key}
                onChange={(e) => setKey(e.target.value)}
              />
            </label>
            {keyLooksWrong(pattern, key) && (
              <p className="hint warn">格式和 {provider.name} 的 Key 不太一样，确认没有贴错。</p>
            )}
            <label className="field">
              <span className="field-label">接口地址</span>
              <input type="text" className="mono" spellCheck={false} value={address} onChange={(e) => setAddress(e.target.value)} />
            </label>
            {address.includes("ACCOUNT_ID") && <p className="hint warn">把地址里的 ACCOUNT_ID 换成你的账户 ID。</p>}
            {address !== prefilled && (
              <p className="hint muted">Key 会发到这个地址，只能改成 {provider.name} 自己域名下的地址。</p>
            )}
            {error && <p className="hint danger" role="alert">{error}</p>}
            <div className="dialog-actions">
              {isWebLink(keyPage) && (
                <button type="button" className="link-button" onClick={() => openLink(keyPage)}>
                  还没有 Key？去供应商创建
                </button>
              )}
              <span className="spacer" />
              <button type="button" className="button" onClick={onClose}>
                取消
              </button>
              <ActionButton type="submit" busy={saving} className="button primary" disabled={!key.trim()}>
                保存 Key
              </ActionButton>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
