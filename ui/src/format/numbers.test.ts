// Tests of the shared number forms: grouped, rounded, context lengths, counts and prices.
import { describe, expect, it } from "vitest";
import { formatContext, formatCount, formatPrice, grouped, rounded } from "./numbers";

describe("number forms", () => {
  it.each([
    [1234.5678, "1,234.568"],
    [1000, "1,000"],
    [0.1, "0.1"],
  ])("grouped(%s) = %s", (n, text) => expect(grouped(n)).toBe(text));

  it.each([
    [2.5, 1, "2.5"],
    [3.0, 2, "3"],
    [1.234567, 2, "1.23"],
  ])("rounded(%s, %s) = %s", (n, d, text) => expect(rounded(n, d)).toBe(text));

  it.each([
    [null, null],
    [undefined, null],
    [1_048_576, "1M"],
    [2_000_000, "1.9M"],
    [1_000_000, "1M"],
    [999_999, "977K"],
    [131_072, "128K"],
    [200_000, "195K"],
  ])("formatContext(%s) = %s", (n, text) => expect(formatContext(n)).toBe(text));

  it.each([
    [1_234_567, "1.23M"],
    [12_345, "12.3K"],
    [10_000, "10K"],
    [9_999, (9999).toLocaleString()],
    [0, "0"],
  ])("formatCount(%s) = %s", (n, text) => expect(formatCount(n)).toBe(text));

  it.each([
    [null, ""],
    [{ input: 0.15, output: 0.6 }, "$0.15 / $0.6"],
    [{ input: 0.12345, output: 2 }, "$0.123 / $2"],
  ])("formatPrice(%j) = %s", (p, text) => expect(formatPrice(p)).toBe(text));
});
