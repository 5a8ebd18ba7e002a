// Tests of the frame's texts: the page a URL hash chooses, the sentences of service error codes, the gateway status.
import { describe, expect, it } from "vitest";
import { gatewayStatusText } from "./GatewayBox";
import { pageFromHash } from "./navigation";
import { serviceErrorText } from "./serviceErrors";

describe("pageFromHash", () => {
  it.each([
    ["#usage", "usage"],
    ["#catalog", "catalog"],
    ["connect", "connect"],
    ["", "home"],
    ["#", "home"],
    ["#Usage", "home"],
    ["#nothing", "home"],
    ["#usage?x=1", "home"],
  ])("%j → %s", (hash, page) => expect(pageFromHash(hash)).toBe(page));
});

describe("serviceErrorText", () => {
  it.each([
    ["unavailable", "账号系统还在准备中。"],
    ["code_wrong", "验证码不对。"],
    ["network", "连不上服务器，请稍后再试。"],
    ["服务器开小差了", "服务器开小差了"],
    ["constructor", "constructor"],
  ])("%s → %s", (code, text) => expect(serviceErrorText(code)).toBe(text));
});

describe("gatewayStatusText", () => {
  const gw = { running: false, base_url: null, port: 17890, api_key: "qn-x", error: null };
  it.each([
    [null, "本机入口未启动"],
    [gw, "本机入口未启动"],
    [{ ...gw, error: "端口 17890 无法使用" }, "端口被占用"],
    [{ ...gw, running: true, base_url: "http://127.0.0.1:17890" }, "本机入口运行中"],
  ])("%#", (info, text) => expect(gatewayStatusText(info)).toBe(text));
});
