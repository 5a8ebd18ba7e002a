// The submission dialog: a GitHub link until the service is available, then sign-in, new and past entries.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { openLink, pageApi } from "../bridge/commands";
import type { Notify, SubmissionPrefill } from "../frame/context";
import { ActionButton, IconButton, Segmented } from "../frame/components";
import { useBusy } from "../frame/useBusy";
import { useFocusReturn } from "../frame/useFocusReturn";
import type { SessionStatus } from "../types";
import { MySubmissions } from "./MySubmissions";
import { SignInForm } from "./SignInForm";
import { SubmissionForm } from "./SubmissionForm";
import { NEW_ISSUE_URL, signedInName } from "./forms";
import "./submission.css";

export interface SubmitDialogProps {
  prefill: SubmissionPrefill;
  onClose: () => void;
  notify: Notify;
}

const UNAVAILABLE: SessionStatus = { available: false, github: false, user: null };

type Tab = "new" | "mine";

export function SubmitDialog({ prefill, onClose, notify }: SubmitDialogProps) {
  const returnFocus = useFocusReturn();
  const [status, setStatus] = useState<SessionStatus | null>(null);
  const [tab, setTab] = useState<Tab>("new");
  const [loggingOut, runLogout] = useBusy();

  useEffect(() => {
    pageApi.accountStatus().then(
      (s) => setStatus(s && typeof s === "object" ? s : UNAVAILABLE),
      () => setStatus(UNAVAILABLE),
    );
  }, []);

  // A fresh sign-in always starts at the form, whichever tab was shown before signing out.
  const signedIn = (user: unknown) => {
    setStatus((s) => ({ ...(s ?? UNAVAILABLE), user }));
    setTab("new");
  };
  const logout = () =>
    runLogout(() =>
      pageApi.accountLogout().then(() => setStatus((s) => (s ? { ...s, user: null } : s)), () => {}),
    );

  let content;
  if (!status) {
    content = <p className="muted">正在加载…</p>;
  } else if (!status.available) {
    content = (
      <div className="submit-unavailable">
        <p>账号系统还在准备中，暂时可以在 GitHub 上提交（需要 GitHub 账号）。</p>
        <button type="button" className="button primary" onClick={() => openLink(NEW_ISSUE_URL)}>
          在 GitHub 上提交
        </button>
      </div>
    );
  } else if (!status.user) {
    content = <SignInForm github={status.github === true} onSignedIn={signedIn} />;
  } else {
    content = (
      <>
        <div className="muted signed-in">
          已登录：{signedInName(status.user)}{" "}
          <ActionButton busy={loggingOut} className="link-button" onClick={logout}>
            退出登录
          </ActionButton>
        </div>
        <Segmented
          label="提交"
          value={tab}
          onChange={setTab}
          options={[
            { value: "new", text: "新提交" },
            { value: "mine", text: "我的提交" },
          ]}
        />
        {tab === "new" ? (
          <SubmissionForm
            prefill={prefill}
            onSent={() => {
              notify(true, "已提交，感谢。处理结果会显示在“我的提交”里。");
              setTab("mine");
            }}
          />
        ) : (
          <MySubmissions />
        )}
      </>
    );
  }

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="backdrop" />
        <Dialog.Content className="dialog submit-dialog" aria-describedby="qn-submit-intro" onCloseAutoFocus={returnFocus}>
          <div className="dialog-head">
            <div className="dialog-titles">
              <Dialog.Title>提交 / 纠错</Dialog.Title>
            </div>
            <IconButton label="关闭" onClick={onClose}>
              <X size={16} />
            </IconButton>
          </div>
          <p id="qn-submit-intro" className="submit-intro">
            提交新供应商、新模型，或指出目录里的错误。登录后提交，我们核实后上架或更正。
          </p>
          {content}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
