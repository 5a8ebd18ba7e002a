// Signing in to the submission service: an e-mail code with its resend countdown, or GitHub.
import { useEffect, useState } from "react";
import { pageApi } from "../bridge/commands";
import { ActionButton } from "../frame/components";
import { useBusy } from "../frame/useBusy";
import { serviceErrorText } from "../frame/serviceErrors";
import { codeFieldText, isCode, isEmail, resendAfter } from "./forms";

export function SignInForm({ github, onSignedIn }: { github: boolean; onSignedIn: (user: unknown) => void }) {
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [countdown, setCountdown] = useState(0);
  const [verifying, setVerifying] = useState(false);
  const [sending, runSend] = useBusy();
  const [signingInWithGithub, runGithub] = useBusy();
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = window.setTimeout(() => setCountdown((n) => Math.max(0, n - 1)), 1000);
    return () => window.clearTimeout(timer);
  }, [countdown]);

  const emailOk = isEmail(email);

  const sendCode = () => {
    setError(null);
    runSend(() =>
      pageApi.accountSendCode(email.trim()).then(
        (reply) => setCountdown(resendAfter(reply)),
        (e) => setError(serviceErrorText(e)),
      ),
    );
  };

  const verify = () => {
    if (!isCode(code)) {
      setError("验证码不对。");
      return;
    }
    setError(null);
    setVerifying(true);
    pageApi.accountVerify(email.trim(), code.trim()).then(
      (user) => {
        setVerifying(false);
        onSignedIn(user);
      },
      (e) => {
        setVerifying(false);
        setError(serviceErrorText(e));
      },
    );
  };

  const viaGithub = () => {
    setError(null);
    runGithub(() => pageApi.accountGithub().then(onSignedIn, (e) => setError(serviceErrorText(e))));
  };

  return (
    <form
      className="sign-in"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        verify();
      }}
    >
      <div className="field">
        <label className="field-label" htmlFor="qn-email">
          邮箱
        </label>
        <span className="field-line">
          <input
            id="qn-email"
            type="email"
            placeholder="you@example.com"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <ActionButton busy={sending} disabled={!emailOk || countdown > 0} onClick={sendCode}>
            {countdown > 0 ? `${countdown} 秒后可重发` : "发送验证码"}
          </ActionButton>
        </span>
      </div>
      <label className="field">
        <span className="field-label">验证码</span>
        <input
          inputMode="numeric"
          maxLength={6}
          placeholder="6 位数字"
          value={code}
          onChange={(e) => setCode(codeFieldText(e.target.value))}
        />
      </label>
      {error && (
        <p className="hint danger" role="alert">
          {error}
        </p>
      )}
      <div className="dialog-actions">
        <span className="spacer" />
        {github && (
          <ActionButton busy={signingInWithGithub} onClick={viaGithub}>
            用 GitHub 登录
          </ActionButton>
        )}
        <button type="submit" className="button primary" disabled={verifying || !emailOk || code.length !== 6}>
          {verifying ? "正在登录…" : "登录"}
        </button>
      </div>
    </form>
  );
}
