// Tests of the submission dialog's rules and texts: the sign-in fields, the resend countdown, the signed-in name, the
// entry sent, and the labels of kinds, statuses and service errors.
import { describe, expect, it } from "vitest";
import { serviceErrorText } from "../frame/serviceErrors";
import {
  codeFieldText, entryOf, formatSubmittedAt, isCode, isEmail, isEvidenceLink, kindLabel, resendAfter, signedInName, statusTag,
} from "./forms";

describe("sign-in fields", () => {
  it.each([
    ["a@b.c", true],
    ["  user@example.com  ", true],
    ["first.last@mail.example.cn", true],
    ["a@b", false],
    ["a b@c.d", false],
    ["@b.c", false],
    ["a@@b.c", false],
    ["a@b.", false],
    ["", false],
  ])("email %j → %s", (text, ok) => expect(isEmail(text)).toBe(ok));

  it.each([
    ["123456", "123456"],
    ["12a34-5", "12345"],
    ["1234567", "123456"],
    ["١٢٣", ""],
  ])("code field %j → %j", (input, text) => expect(codeFieldText(input)).toBe(text));

  it.each([
    ["123456", true],
    [" 123456 ", true],
    ["12345", false],
    ["12345a", false],
  ])("code %j → %s", (text, ok) => expect(isCode(text)).toBe(ok));

  it.each([
    [{ resend_after: 30 }, 30],
    [{ resend_after: 0 }, 0],
    [{}, 60],
    [null, 60],
    [{ resend_after: "30" }, 60],
    [{ resend_after: -1 }, 60],
  ])("countdown from %j", (reply, n) => expect(resendAfter(reply)).toBe(n));

  it.each([
    [{ email: "a@b.c", github_login: "octo", name: "N" }, "a@b.c"],
    [{ email: null, github_login: "octo", name: "N" }, "GitHub @octo"],
    [{ name: "N" }, "N"],
    [{ email: "<img src=x onerror=alert(1)>" }, "<img src=x onerror=alert(1)>"],
    ["not an object", ""],
  ])("signed-in name %#", (user, name) => expect(signedInName(user)).toBe(name));
});

describe("submission entry", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["https://x.test/limits", true],
    [" http://x ", true],
    ["https://", false],
    ["ftp://x.test", false],
    ["javascript:alert(1)", false],
    ["https://x.test/a b", false],
    ["HTTPS://x.test", false],
  ])("evidence %j → %s", (text, ok) => expect(isEvidenceLink(text)).toBe(ok));

  it("trims, and sends empty target and link as null", () => {
    expect(entryOf({ kind: "new_model", target: "   ", title: " T ", body: " B\n", evidence: "  " })).toEqual({
      kind: "new_model", target: null, title: "T", body: "B", evidence_url: null, page_url: null, lang: "zh",
    });
    expect(entryOf({ kind: "correction", target: " groq ", title: "T", body: "B", evidence: " https://x.test " })).toMatchObject({
      target: "groq", evidence_url: "https://x.test",
    });
  });
});

describe("labels", () => {
  it.each([
    ["correction", "纠错"],
    ["new_provider", "新供应商"],
    ["new_model", "新模型或新额度"],
    ["other", "其他"],
    ["mystery", "mystery"],
  ])("kind %s", (kind, text) => expect(kindLabel(kind)).toBe(text));

  it.each([
    ["open", "待处理", "blue"],
    ["accepted", "已采纳", "good"],
    ["rejected", "未采纳", "plain"],
    ["done", "已上线", "good"],
    ["constructor", "constructor", "plain"],
  ])("status %s", (status, text, tone) => expect(statusTag(status)).toEqual({ text, tone }));

  it.each([
    ["too_soon", "请稍后再获取验证码。"],
    ["code_expired", "验证码已失效，请重新获取。"],
    ["invalid", "请检查填写的内容。"],
    ["github_failed", "GitHub 登录没有完成。"],
    ["等待授权超时", "等待授权超时"],
  ])("service error %s", (code, text) => expect(serviceErrorText(code)).toBe(text));

  it("formats a submission time for zh-CN", () => {
    const seconds = new Date(2026, 6, 1, 9, 5).getTime() / 1000;
    expect(formatSubmittedAt(seconds)).toBe("2026年7月1日 09:05");
  });
});
