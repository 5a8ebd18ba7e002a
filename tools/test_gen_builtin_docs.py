#!/usr/bin/env python3
"""Tests of the built-in document generator: its fact parsing, the addresses it takes from the facts, the
address rule of its check, the check itself on the committed documents, and that the facts kept in the
project regenerate those documents byte for byte. Run: python3 -m unittest discover -s tools -p 'test_*.py'"""

import copy
import json
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import builtin_addresses as addresses  # noqa: E402
import builtin_facts as facts  # noqa: E402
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
            ({"id": "meta-llama/llama-guard-4-12b"}, False),
            ({"id": "openai/gpt-oss-safeguard-20b"}, False),
            ({"id": "nvidia/nemotron-3.5-content-safety:free"}, False),
            ({"id": "nvidia/llama-3_1-nemotron-safety-guard-8b-v3"}, False),
        ]
        for extra, want in cases:
            with self.subTest(model=extra):
                self.assertEqual(gen.is_text_model({**base, **extra}), want)


class OfferRules(unittest.TestCase):
    def test_a_zero_price_says_nothing_for_routers_and_non_text_output(self):
        text = {"input": ["text"], "output": ["text"]}
        cases = [
            ({"id": "z-ai/glm-4.7-flash", "modalities": text}, False),
            ({"id": "openrouter/auto", "modalities": text}, True),
            ({"id": "kilo-auto/free", "modalities": text}, True),
            ({"id": "orcarouter/x", "family": "auto", "modalities": text}, True),
            ({"id": "openrouter/pareto-code", "name": "Pareto Code Router", "modalities": text}, True),
            ({"id": "google/lyria-3-clip-preview", "modalities": {"input": ["text"], "output": ["text", "audio"]}},
             True),
        ]
        for record, want in cases:
            with self.subTest(model=record["id"]):
                self.assertEqual(gen.price_tells_nothing(record), want)

    def test_groups_with_the_same_display_name_are_one_model(self):
        order = ["a", "b", "c"]

        def offer(provider, model, name):
            return {"provider": provider, "model": model, "access": "free", "record": {"id": model, "name": name}}
        groups = {
            "llama-3-1-8b-instruct": [offer("a", "meta-llama/llama-3.1-8b-instruct", "Meta: Llama 3.1 8B Instruct")],
            "llama-3-1-8b": [offer("b", "meta/llama-3.1-8b", "Llama 3.1 8B instruct")],
            "command-r": [offer("a", "cohere/command-r", "Command R")],
            "command-r-plus": [offer("c", "cohere/command-r-plus", "Command R+")],
        }
        merged = gen.merged_by_name(groups, order)
        self.assertEqual(sorted(len(g) for g in merged.values()), [1, 1, 2])
        self.assertEqual({o["provider"] for o in merged["llama-3-1-8b-instruct"]}, {"a", "b"})


class AddressChoice(unittest.TestCase):
    @staticmethod
    def endpoints(**values):
        confidence = {k: values.pop(f"{k}_confidence", "official") for k in list(values)}
        return {**values, "confidence": confidence,
                "sources": [{"ref": f"ref-{k}", "supports": [k]} for k in values]}

    def test_catalog_addresses(self):
        cases = [
            ("https://api.x.example/v1", True, "https://api.x.example/v1"),
            ("https://api.x.example/accounts/{account_id}/ai/v1", True, "https://api.x.example/accounts/ACCOUNT_ID/ai/v1"),
            ("https://api.x.example/accounts/${X_ACCOUNT_ID}/v1", True, "https://api.x.example/accounts/ACCOUNT_ID/v1"),
            ("https://api.x.example/accounts/{account_id}/v1", False, None),  # copied into accounts as it stands
            ("https://runtime.{region}.x.example/v1", True, None),  # the filled-in host fails the domain check
            ("https://{account_id}.x.example/v1", True, None),
            ("http://api.x.example/v1", True, None),
            ("api.x.example/v1", True, None),
        ]
        for url, account_id_allowed, want in cases:
            with self.subTest(url=url, account_id_allowed=account_id_allowed):
                self.assertEqual(addresses.catalog_address(url, account_id_allowed), want)

    def test_which_fact_gives_the_address(self):
        md = {"id": "x", "api": "https://md.x.example/v1"}
        cases = [
            # (endpoint fact, models.dev entry, base_url, anthropic_base_url, doubts, source of base_url starts)
            ("official over models.dev", self.endpoints(openai_base_url="https://ep.x.example/v1"), md,
             "https://ep.x.example/v1", None, [], "provider-endpoints.json"),
            ("models.dev over secondary", self.endpoints(openai_base_url="https://ep.x.example/v1",
                                                         openai_base_url_confidence="secondary"), md,
             "https://md.x.example/v1", None, [], "modelsdev.json"),
            ("secondary when alone, in doubt",
             self.endpoints(openai_base_url="https://ep.x.example/v1", openai_base_url_confidence="secondary"), None,
             "https://ep.x.example/v1", None, [("openai_base_url", "secondary")], "provider-endpoints.json"),
            ("derived Anthropic-style address, in doubt",
             self.endpoints(openai_base_url="https://ep.x.example/v1", anthropic_base_url="https://ep.x.example",
                            anthropic_base_url_confidence="derived"), None,
             "https://ep.x.example/v1", "https://ep.x.example", [("anthropic_base_url", "derived")],
             "provider-endpoints.json"),
        ]
        for name, ep, mdp, base, anthropic, doubts, source in cases:
            with self.subTest(name):
                choice = addresses.ApiChoice("x", mdp, ep)
                self.assertEqual(choice.api["base_url"], base)
                self.assertEqual(choice.api["anthropic_base_url"], anthropic)
                self.assertEqual(choice.api["protocol"], ["openai", "anthropic"] if anthropic else ["openai"])
                self.assertEqual(choice.doubts, doubts)
                self.assertTrue(choice.sources["api.base_url"].startswith(source))

    def test_no_record_without_a_usable_openai_style_address(self):
        only_anthropic = addresses.ApiChoice(
            "x", {"id": "x", "api": "https://cc.x.example/v1", "npm": "@ai-sdk/anthropic"}, None)
        self.assertIsNone(only_anthropic.api)
        self.assertTrue(only_anthropic.only_anthropic)
        region = addresses.ApiChoice("x", None, self.endpoints(
            openai_base_url="https://runtime.{region}.x.example/v1",
            anthropic_base_url="https://mantle.{region}.x.example/anthropic"))
        self.assertIsNone(region.api)
        self.assertTrue(region.only_template)
        self.assertIn("summary", region.sources)

    def test_signup_falls_back_to_the_homepage(self):
        ep = self.endpoints(openai_base_url="https://api.x.example/v1", signup_url="https://x.example/keys")
        self.assertEqual(addresses.signup_address("x", ep, "https://x.example", "home")[0], "https://x.example/keys")
        self.assertEqual(addresses.signup_address("x", None, "https://x.example", "home"),
                         ("https://x.example", "home", None))
        self.assertEqual(addresses.signup_address("x", None, "", None), ("", None, None))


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
        # Its Anthropic-style address is known from third-party pages only.
        self.assertEqual(p["api"]["anthropic_base_url"], "https://openrouter.ai/api")
        self.assertEqual(p["status"], "unconfirmed")
        self.assertIn("Claude 接口地址只见于第三方资料", p["summary"])

    def test_entries_that_are_only_a_name(self):
        bare = [p for p in self.catalog["providers"] if not p["sources"]]
        self.assertTrue(bare)
        for p in bare:
            with self.subTest(provider=p["id"]):
                self.assertEqual((p["last_verified"], p["homepage"], p["signup"]["url"]), ("", "", ""))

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

        def doubtful_yet_verified(c, m):
            provider(c, "openrouter")["status"] = "verified"

        def dated_name_only(c, m):
            provider(c, "agnes-ai")["last_verified"] = "2026-07-18"

        def anthropic_template(c, m):
            provider(c, "openrouter")["api"]["anthropic_base_url"] = "https://openrouter.ai/ACCOUNT_ID"

        def anthropic_not_in_protocol(c, m):
            provider(c, "openrouter")["api"]["protocol"] = ["openai"]

        def summary_miscounts_free_models(c, m):
            p = provider(c, "groq")
            p["summary"] = p["summary"].replace("列为免费的模型 7 个", "列为免费的模型 8 个")

        def paid_at_zero(c, m):
            offer = next(o for x in m["models"] for o in x["offers"] if o["access"] == "paid")
            offer["price"] = {"input": 0, "output": 0}

        def same_model_twice(c, m):
            m["models"][1]["name"] = m["models"][0]["name"].upper()

        for breaker in (swap_ids, foreign_quota_host, plain_http_quota, foreign_token_url, unknown_offer_provider, untraced_offer,
                        untraced_quota, untraced_address, keys_out_of_order, bad_period, paid_only_model,
                        doubtful_yet_verified, dated_name_only, anthropic_template, anthropic_not_in_protocol,
                        summary_miscounts_free_models, paid_at_zero, same_model_twice):
            with self.subTest(breaker=breaker.__name__):
                c, m = copy.deepcopy(self.catalog), copy.deepcopy(self.models)
                breaker(c, m)
                with self.assertRaises(gen.Fail):
                    gen.check(c, m, self.table)

    def test_regeneration_reproduces_the_committed_documents(self):
        catalog, models, _ = gen.generated_texts(gen.Facts(), self.table)
        self.assertEqual(catalog, gen.CATALOG_OUT.read_text(encoding="utf-8"))
        self.assertEqual(models, gen.MODELS_OUT.read_text(encoding="utf-8"))

    def test_kept_facts_hold_no_excerpts(self):
        endpoints = facts.load_json(facts.PROJECT_FACTS / facts.ENDPOINTS)
        self.assertEqual(facts.trimmed_endpoints(endpoints), endpoints)
        mapped = {row["modelsdev"] for row in self.table["providers"] if row.get("modelsdev")}
        kept = facts.load_json(facts.PROJECT_FACTS / facts.MODELSDEV)
        self.assertEqual({p["id"] for p in kept["providers"]}, mapped)


if __name__ == "__main__":
    unittest.main()
