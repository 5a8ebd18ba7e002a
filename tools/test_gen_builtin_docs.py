#!/usr/bin/env python3
"""Tests of the built-in document generator: its fact parsing, the address rule of its check, and the check
itself on the committed documents. Run: python3 -m unittest discover -s tools -p 'test_*.py'

Set FACTS_DIR to the folder of the fact files to also test that regeneration reproduces the committed
documents byte for byte."""

import copy
import json
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen_builtin_docs as gen  # noqa: E402


class FreeTierLimits(unittest.TestCase):
    def test_limit_texts(self):
        cases = [
            ("20 requests/minute", dict(unit="requests", amount=20, period="minute", scope="account")),
            ("up to 1,000 requests/day with $10 lifetime top-up",
             dict(unit="requests", amount=1000, period="day", condition="with $10 lifetime top-up")),
            ("Gemini 3.5 Flash: 250,000 tokens/minute",
             dict(unit="tokens", amount=250000, period="minute", scope="model", models="Gemini 3.5 Flash")),
            ("per model: 1 request/second", dict(unit="requests", amount=1, period="second", scope="model",
                                                 models=None)),
            ("10,000 neurons/day", dict(unit="neurons", amount=10000, period="day")),
            ("$5/month", dict(unit="usd", amount=5, period="month")),
            ("$0.10/month in credits", dict(unit="usd", amount=0.1, period="month", note="in credits")),
            ("credits: $1", dict(unit="usd", amount=1, period="one-time")),
            ("credits: $0.5 for 1 year", dict(unit="usd", amount=0.5, period="one-time", note="for 1 year")),
            ("credits: 1 million tokens/model", dict(unit="tokens", amount=1000000, period="one-time",
                                                    scope="model")),
            ("credits: 1,000,000 free tokens", dict(unit="tokens", amount=1000000, period="one-time")),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                got = gen.parse_limit(text)
                self.assertIsNotNone(got)
                for k, v in want.items():
                    self.assertEqual(got[k], v, k)

    def test_texts_without_a_figure_give_no_quota(self):
        for text in ("depends on Copilot subscription tier (Free/Pro/Pro+/Business/Enterprise)", "", "credits"):
            with self.subTest(text=text):
                self.assertIsNone(gen.parse_limit(text))


class ModelMatching(unittest.TestCase):
    def test_model_key(self):
        cases = [
            ("deepseek/DeepSeek-V4.1-Flash:free", "deepseek-v4-1-flash"),
            ("openai/gpt-oss-120b", "gpt-oss-120b"),
            ("gpt-oss-120b", "gpt-oss-120b"),
            ("@cf/openai/gpt-oss-120b", "gpt-oss-120b"),
            ("vendor/some-model-free-202501", "some-model"),
            ("some_model ga", "some-model"),
        ]
        for model_id, key in cases:
            with self.subTest(model_id=model_id):
                self.assertEqual(gen.model_key(model_id), key)

    def test_listed_item_finds_its_record(self):
        records = [{"id": "llama-3.1-8b-instant", "name": "Llama 3.1 8B"},
                   {"id": "@cf/meta/llama-3.1-8b-instruct-fp8", "name": "Llama 3.1 8B Instruct fp8"},
                   {"id": "nousresearch/hermes-3-llama-3.1-405b:free", "name": "Hermes 3 405B Instruct (free)"},
                   {"id": "codestral-latest", "name": "Codestral (latest)"}]
        cases = [
            ("Llama 3.1 8B", "llama-3.1-8b-instant"),
            ("Llama 3.1 8B Instruct (FP8)", "@cf/meta/llama-3.1-8b-instruct-fp8"),
            ("Hermes 3 Llama 3.1 405B (nousresearch/hermes-3-llama-3.1-405b:free)",
             "nousresearch/hermes-3-llama-3.1-405b:free"),
            ("Codestral", "codestral-latest"),
            ("Llama 4 Scout Instruct", None),
        ]
        for item, want in cases:
            with self.subTest(item=item):
                got = gen.match_listed(item, records)
                self.assertEqual(got["id"] if got else None, want)

    def test_only_text_generating_current_models(self):
        base = {"modalities": {"input": ["text"], "output": ["text"]}, "limit": {"context": 8192, "output": 4096},
                "family": None}
        cases = [
            ({"id": "m"}, True),
            ({"id": "m", "status": "deprecated"}, False),
            ({"id": "m", "status": "beta"}, True),
            ({"id": "x/text-embedding-3", "family": "text-embedding"}, False),
            ({"id": "baai/bge-m3"}, False),
            ({"id": "meta-llama/llama-prompt-guard-2-22m"}, False),
            ({"id": "tts", "modalities": {"input": ["text"], "output": ["audio"]}}, False),
            ({"id": "whisper", "modalities": {"input": ["audio"], "output": ["text"]}}, False),
            ({"id": "cls", "limit": {"context": 512, "output": 2}}, False),
        ]
        for extra, want in cases:
            with self.subTest(model=extra):
                self.assertEqual(gen.is_text_model({**base, **extra}), want)


class BaseAddressRule(unittest.TestCase):
    def test_hosts(self):
        ok = [("https://a.b.c/v1", "https://a.b.c/x"), ("https://a.b.c/v1", "https://b.c/x"),
              ("https://a.b.c/v1", "https://y.x.b.c"), ("https://b.c/v1", "https://a.b.c"),
              ("https://a.b.c.d/v1", "https://x.b.c.d"), ("https://a.b.c", "https://A.B.C"),
              ("http://a.b.c", "http://a.b.c")]
        bad = [("https://a.b.c/v1", "https://c"), ("https://a.b.c/v1", "https://xb.c"),
               ("https://a.b.c/v1", "https://b.c.d"), ("https://a.b.c.d/v1", "https://x.c.d"),
               ("https://a.b.c", "http://a.b.c"), ("https://a.b.c", "ftp://a.b.c"), ("https://a.b.c", "word")]
        for ref, addr in ok:
            with self.subTest(ref=ref, addr=addr):
                gen.check_base_url(ref, addr)
        for ref, addr in bad:
            with self.subTest(ref=ref, addr=addr):
                with self.assertRaises(gen.Fail):
                    gen.check_base_url(ref, addr)

    def test_relative_quota_address_replaces_the_base_path(self):
        self.assertEqual(gen.quota_address("GET /api/v1/key", "https://openrouter.ai/api/v1"),
                         "https://openrouter.ai/api/v1/key")
        self.assertEqual(gen.quota_address("  GET   /usage ", "https://h.example/openai"), "https://h.example/usage")
        self.assertEqual(gen.quota_address("https://h.example/q", "https://h.example/v1"), "https://h.example/q")


class CommittedDocuments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = gen.load_json(gen.TABLES / "providers.json")
        cls.catalog = json.loads(gen.CATALOG_OUT.read_text(encoding="utf-8"))
        cls.models = json.loads(gen.MODELS_OUT.read_text(encoding="utf-8"))

    def test_documents_pass_the_check(self):
        gen.check(self.catalog, self.models, self.table)

    def test_openrouter_entry(self):
        p = next(p for p in self.catalog["providers"] if p["id"] == "openrouter")
        self.assertIn(":free", p["api"]["free_model_rule"])
        self.assertEqual(p["onboarding"]["level"], "L3")
        self.assertEqual(p["onboarding"]["oauth"]["pkce"], "S256")
        self.assertEqual(p["status"], "verified")

    def test_entries_without_address_cannot_take_a_key(self):
        for p in self.catalog["providers"]:
            if p["api"] is None:
                with self.subTest(provider=p["id"]):
                    self.assertFalse(p["api_usable"])
                    self.assertEqual(p["status"], "unconfirmed")
                    self.assertEqual(p["onboarding"]["level"], "L1")
                    self.assertIn("接口地址", p["summary"])

    def test_check_catches_broken_documents(self):
        def provider(doc, pid):
            return next(p for p in doc["providers"] if p["id"] == pid)

        def swap_ids(c, m):
            c["providers"][0], c["providers"][1] = c["providers"][1], c["providers"][0]

        def foreign_quota_host(c, m):
            provider(c, "openrouter")["onboarding"]["quota_api"] = "https://openrouter.ai.evil.example/key"

        def plain_http_quota(c, m):
            provider(c, "openrouter")["onboarding"]["quota_api"] = "http://openrouter.ai/api/v1/key"

        def foreign_token_url(c, m):
            provider(c, "openrouter")["onboarding"]["oauth"]["token_url"] = "https://keys.example/api/v1/auth/keys"

        def unknown_offer_provider(c, m):
            m["models"][0]["offers"][0]["provider"] = "no-such-provider"

        def untraced_offer(c, m):
            m["models"][0]["offers"][0]["sources"] = []

        def untraced_quota(c, m):
            del provider(c, "openrouter")["sources"]["quotas[0]"]

        def untraced_address(c, m):
            del provider(c, "openrouter")["sources"]["api.base_url"]

        def keys_out_of_order(c, m):
            p = provider(c, "openrouter")
            p["name"] = p.pop("name")

        def bad_period(c, m):
            provider(c, "openrouter")["quotas"][0]["period"] = "daily"

        def paid_only_model(c, m):
            for o in m["models"][0]["offers"]:
                o["access"] = "paid"

        for breaker in (swap_ids, foreign_quota_host, plain_http_quota, foreign_token_url, unknown_offer_provider, untraced_offer,
                        untraced_quota, untraced_address, keys_out_of_order, bad_period, paid_only_model):
            with self.subTest(breaker=breaker.__name__):
                c, m = copy.deepcopy(self.catalog), copy.deepcopy(self.models)
                breaker(c, m)
                with self.assertRaises(gen.Fail):
                    gen.check(c, m, self.table)

    @unittest.skipUnless(os.environ.get("FACTS_DIR"), "FACTS_DIR names no fact folder")
    def test_regeneration_reproduces_the_committed_documents(self):
        facts = gen.Facts(os.environ["FACTS_DIR"])
        families = gen.load_json(gen.TABLES / "model_families.json")
        catalog, models = gen.build(facts, self.table, families)
        self.assertEqual(gen.catalog_text(catalog), gen.CATALOG_OUT.read_text(encoding="utf-8"))
        self.assertEqual(gen.models_text(models), gen.MODELS_OUT.read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
