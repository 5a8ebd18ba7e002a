// Every logo file the pages may ask for, with where its drawing comes from:
// "lobe" = @lobehub/icons-static-svg, "simple-icons" = simple-icons, "own" = ui/logos/<name>.svg.
export const logoFiles: Record<string, "lobe" | "simple-icons" | "own"> = {
  "aihubmix-color": "lobe", aionlabs: "lobe", aistudio: "lobe", amd: "simple-icons", anthropic: "lobe",
  baai: "lobe", "bailian-color": "lobe", "cerebras-color": "lobe", "cohere-color": "lobe",
  "deepseek-color": "lobe", "doubao-color": "lobe", "fireworks-color": "lobe", "gemini-color": "lobe",
  "gemma-color": "lobe", generic: "own", giteeai: "lobe", "google-color": "lobe", groq: "lobe",
  "hunyuan-color": "lobe", "hyperbolic-color": "lobe", inception: "lobe", "internlm-color": "lobe",
  kilocode: "lobe", "kimi-color": "lobe", "ling-color": "lobe", "longcat-color": "lobe",
  "meta-color": "lobe", "minimax-color": "lobe", "mistral-color": "lobe", "modelscope-color": "lobe",
  moonshot: "lobe", "novita-color": "lobe", nousresearch: "lobe", "nvidia-color": "lobe", openai: "lobe",
  opencode: "lobe", openrouter: "lobe", ovh: "simple-icons", pollinations: "lobe", "qiniu-color": "lobe",
  "qwen-color": "lobe", "sensenova-color": "lobe", "siliconcloud-color": "lobe", "spark-color": "lobe",
  "stepfun-color": "lobe", "tencentcloud-color": "lobe", vercel: "lobe", "volcengine-color": "lobe",
  "wenxin-color": "lobe", "workersai-color": "lobe", xiaomimimo: "lobe", zai: "lobe", "zhipu-color": "lobe",
};
