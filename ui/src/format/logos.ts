// Which logo file stands for a provider or a model.
import type { SquareModel } from "../types";

export const providerLogos: Record<string, string> = {
  aihubmix: "aihubmix-color",
  "aliyun-bailian": "bailian-color",
  "amd-radeon-cloud": "amd",
  "cloudflare-workers-ai": "workersai-color",
  cohere: "cohere-color",
  "google-ai-studio": "aistudio",
  groq: "groq",
  modelscope: "modelscope-color",
  "nvidia-nim": "nvidia-color",
  opencode: "opencode",
  openrouter: "openrouter",
  siliconflow: "siliconcloud-color",
  "tencent-hunyuan": "hunyuan-color",
  "volcengine-ark": "volcengine-color",
  "zhipu-bigmodel": "zhipu-color",
  qiniu: "qiniu-color",
  "kilo-code": "kilocode",
  "ovhcloud-ai-endpoints": "ovh",
  mistral: "mistral-color",
  cerebras: "cerebras-color",
  "vercel-ai-gateway": "vercel",
  "aion-labs": "aionlabs",
  "z-ai": "zai",
  "tencent-tokenhub": "tencentcloud-color",
  sensenova: "sensenova-color",
  moark: "giteeai",
  "xfyun-spark": "spark-color",
  fireworks: "fireworks-color",
  hyperbolic: "hyperbolic-color",
  novita: "novita-color",
  "nous-portal": "nousresearch",
  pollinations: "pollinations",
  "inception-labs": "inception",
};

export const modelLogoRules: [RegExp, string][] = [
  [/qwen|qwq|qvq|tongyi/, "qwen-color"],
  [/deepseek/, "deepseek-color"],
  [/\bglm|zhipu|z\.ai|zai-org|chatglm|cogview/, "zhipu-color"],
  [/kimi|moonshot/, "kimi-color"],
  [/minimax/, "minimax-color"],
  [/gemma/, "gemma-color"],
  [/gemini/, "gemini-color"],
  [/nemotron|nvidia/, "nvidia-color"],
  [/mimo|xiaomi/, "xiaomimimo"],
  [/llama|\bmeta\b/, "meta-color"],
  [/mistral|magistral|devstral|codestral/, "mistral-color"],
  [/\bstep|stepfun/, "stepfun-color"],
  [/ernie|baidu|paddle/, "wenxin-color"],
  [/hunyuan|tencent|\bhy\d/, "hunyuan-color"],
  [/doubao|seed|bytedance/, "doubao-color"],
  [/\bling\b|\bring\b|inclusionai/, "ling-color"],
  [/longcat|meituan/, "longcat-color"],
  [/intern|shanghai_ai/, "internlm-color"],
  [/cohere|command|\baya\b|north-/, "cohere-color"],
  [/gpt|openai/, "openai"],
  [/claude|anthropic/, "anthropic"],
  [/baai|bge/, "baai"],
  [/google/, "google-color"],
];

/** Logo file of a provider id or of an account id such as "groq-2". */
export function providerLogoFile(id: string): string {
  if (Object.hasOwn(providerLogos, id)) return providerLogos[id];
  const base = id.replace(/-\d+$/, "");
  if (Object.hasOwn(providerLogos, base)) return providerLogos[base];
  return "generic";
}

/** Logo file of a model, by its maker's name found in vendor, id and name. */
export function modelLogoFile(m: Pick<SquareModel, "vendor" | "id" | "name">): string {
  const text = `${m.vendor ?? ""} ${m.id} ${m.name}`.toLowerCase();
  for (const [pattern, file] of modelLogoRules) if (pattern.test(text)) return file;
  return "generic";
}
