// Sentences for the codes that the sign-in and submission commands fail with.

export const serviceCodeTexts: Record<string, string> = {
  unavailable: "账号系统还在准备中。",
  bad_email: "邮箱格式不对。",
  too_soon: "请稍后再获取验证码。",
  rate_limited: "操作太频繁，请稍后再试。",
  mail_failed: "邮件发送失败，请稍后再试。",
  code_expired: "验证码已失效，请重新获取。",
  code_wrong: "验证码不对。",
  not_signed_in: "请先登录。",
  banned: "这个账号已不能提交。",
  github_failed: "GitHub 登录没有完成。",
  invalid: "请检查填写的内容。",
  network: "连不上服务器，请稍后再试。",
};

export function serviceErrorText(e: unknown): string {
  const text = String(e);
  return Object.hasOwn(serviceCodeTexts, text) ? serviceCodeTexts[text] : text;
}
