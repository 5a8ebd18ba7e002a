// Tests of what the accounts page shows of an account: the margin choices, the model texts, the delete question, and
// pauses by reason or end.
import { describe, expect, it } from "vitest";
import { pauseText, pauseUntilText } from "../../format/clock";
import { deleteQuestion, marginOptions, modelCountText, modelPreview, suffixNote } from "./accountRows";

const ids = (n: number) => Array.from({ length: n }, (_, i) => `m${i + 1}`);

describe("marginOptions", () => {
  const fixed = ["50%", "70%", "80%", "90%", "95%", "100%"];
  it.each([
    [0.9, fixed],
    [1, fixed],
    [0.5, fixed],
    [0.05, ["5%", ...fixed]],
    [0.85, ["50%", "70%", "80%", "85%", "90%", "95%", "100%"]],
    [0.333, ["33%", ...fixed]],
  ])("margin %s", (margin, texts) => {
    const options = marginOptions(margin);
    expect(options.map((o) => o.text)).toEqual(texts);
    expect(options.filter((o) => o.value === margin)).toHaveLength(1);
  });
});

describe("model texts", () => {
  it.each([
    [0, "模型列表未获取", ""],
    [1, "1 个模型", "m1"],
    [8, "8 个模型", "m1、m2、m3、m4、m5、m6、m7、m8"],
    [9, "9 个模型", "m1、m2、m3、m4、m5、m6、m7、m8 等 9 个"],
  ])("%i models", (n, count, preview) => {
    expect(modelCountText(ids(n))).toBe(count);
    expect(modelPreview(ids(n))).toBe(preview);
  });

  it("notes a model suffix only when there is one", () => {
    expect(suffixNote(":free")).toBe("（只用 :free 结尾的免费模型）");
    expect(suffixNote(null)).toBe("");
    expect(suffixNote("")).toBe("");
  });
});

describe("texts", () => {
  it("asks before deleting with label and id", () => {
    expect(deleteQuestion({ label: "Groq", id: "groq-2" })).toBe(
      "删除 Groq（groq-2）？这台电脑上保存的 Key 和用量记录会一起删除。",
    );
  });

  it("shows a pause by its reason, or by its end when the reason is empty", () => {
    const until = new Date(2026, 6, 1, 9, 5).toISOString();
    const sameDay = new Date(2026, 6, 1, 0, 0);
    expect(pauseText(until, "429 限流", sameDay)).toBe("429 限流");
    expect(pauseText(until, "", sameDay)).toBe("暂停到 09:05");
    expect(pauseText(until, null, sameDay)).toBe("暂停到 09:05");
  });

  // A pause that ends on another day names that day, so that "09:05" never reads as today.
  it.each([
    ["later the same day", new Date(2026, 6, 1, 0, 0), "暂停到 09:05"],
    ["the evening before", new Date(2026, 5, 30, 23, 59), "暂停到 7/1 09:05"],
    ["three days before", new Date(2026, 5, 28, 9, 34), "暂停到 7/1 09:05"],
    ["after it ended, on a later day", new Date(2026, 6, 2, 8, 0), "暂停到 7/1 09:05"],
    ["a year before, on the same date", new Date(2025, 6, 1, 9, 0), "暂停到 7/1 09:05"],
  ])("a pause seen %s", (_, now, text) => {
    expect(pauseUntilText(new Date(2026, 6, 1, 9, 5).toISOString(), now)).toBe(text);
    expect(pauseText(new Date(2026, 6, 1, 9, 5).toISOString(), null, now)).toBe(text);
  });
});
