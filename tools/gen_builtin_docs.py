#!/usr/bin/env python3
"""Builds the built-in provider catalog (data/catalog.json) and model directory (data/models.json).

Usage:
    tools/gen_builtin_docs.py                 regenerate both documents from the fact files kept in
                                              tools/builtin/facts/, then check them
    tools/gen_builtin_docs.py --facts DIR     first refresh tools/builtin/facts/ from the full fact files in
                                              DIR (modelsdev.json, free-tiers.json, provider-endpoints.json)
    tools/gen_builtin_docs.py --check         check the committed documents, and that the kept facts
                                              regenerate them byte for byte

Inputs are the three fact files and the hand-kept tables in tools/builtin/. Names are general knowledge;
every address, number and quota comes from a fact file, and the entry or offer that carries it names the
fact in its `sources` key. Nothing reads the clock or the network, so the output is reproducible. Which
addresses are used, and how templates and doubtful values are treated, is told in builtin_addresses.py.

Rules the directory uses (see also the README section "Built-in documents"):

offers: a model a free-tier entry lists is offered free (free section) or within the quota (trial credits);
    a published limit without a model list covers the provider's models; a published price of 0 (input and
    output) is a free offer, unless the price says nothing (routers, models whose output is not text alone);
    the rest of a provider's priced models are paid offers. Offers of one model at several providers are
    gathered by the model key, and entries whose models.dev display names are the same are one entry.
quality (higher is better; what "auto" prefers), summed from the model's own facts:
    recency   0.5 per month from 2023-01 to the release month, at most 24
    context   1.5 per doubling of the context length above 4,096 tokens, at most 12
    reasoning 8 when the model reasons, tools 6 when it calls tools
    size      1.2 per doubling of the parameter count (billions, read from the model id or name), at most 12;
              6 when the id names no size
    family    the tier bonus of tools/builtin/model_families.json (0, 5, 10, 15 or 20)
heat (popularity for the pages; no download counts are published, so none are used):
    100 per provider that lists the model as free + 30 per provider whose free quota covers it
    + 10 per provider with a published price + 1 per month from 2023-01 to the release month (at most 48)
score (a provider's rank among providers): 3 per model it lists as free + 1 per model its quota covers
"""

import json
import math
import re
import sys
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from builtin_addresses import DOUBT_WORDS, OPENAI_FIELD, ApiChoice, doubt_text, signup_address  # noqa: E402
from builtin_facts import (ENDPOINTS, FREE_TIERS, MODELSDEV, Facts, Fail, ft_ref, load_json,  # noqa: E402
                           md_ref, write_trimmed)

ROOT = Path(__file__).resolve().parent.parent
TABLES = ROOT / "tools" / "builtin"
CATALOG_OUT = ROOT / "data" / "catalog.json"
MODELS_OUT = ROOT / "data" / "models.json"

REGIONS = {"global", "cn"}
STATUSES = {"verified", "unconfirmed"}
OVERAGES = {"blocked", "auto_paid", "manual", "unknown"}
LEVELS = {"L1", "L2", "L3"}
PROTOCOLS = {"openai", "anthropic", "gemini"}
REQUIREMENTS = {"email", "phone", "phone_cn", "card", "real_name", "company", "github", "google",
                "cloud_account", "qq"}
UNITS = {"requests", "tokens", "input_tokens", "output_tokens", "usd", "credits", "cny", "points", "neurons"}
PERIODS = {"second", "minute", "hour", "day", "week", "month", "one-time"}
SCOPES = {"account", "org", "model", "ip", "key", "project"}
ACCESSES = {"free", "quota", "paid"}

PROVIDER_KEYS = ["id", "name", "name_zh", "homepage", "region", "api_usable", "status", "last_verified",
                 "summary", "api", "signup", "quotas", "overage", "onboarding", "terms", "tags"]
API_KEYS = ["protocol", "base_url", "anthropic_base_url", "free_models", "free_model_rule"]
QUOTA_KEYS = ["unit", "amount", "period", "reset", "scope", "models", "condition", "expires_days", "note",
              "evidence"]
SIGNUP_KEYS = ["url", "requires", "regions_blocked", "notes"]
ONBOARDING_KEYS = ["level", "key_page", "key_pattern", "quota_api", "quota_headers", "oauth"]
OAUTH_KEYS = ["authorize_url", "token_url", "client_id", "scope", "pkce", "loopback"]
TERM_KEYS = ["point", "url"]
MODELS_TOP_KEYS = ["version", "baseline", "generated_at", "sources", "count", "providers", "models"]
MODEL_KEYS = ["id", "key", "name", "vendor", "description", "context_length", "input_modalities", "tools",
              "reasoning", "created", "hugging_face_id", "open_weights", "description_source", "offers",
              "quality", "heat", "downloads", "openrouter_tokens_day"]
OFFER_KEYS = ["provider", "model", "access", "price"]
DIRECTORY_PROVIDER_KEYS = ["score", "verified", "ended", "total", "free", "quota", "paid", "models"]

# OpenRouter's browser authorisation and key exchange: the host comes from the provider's API address in
# the facts, the paths are the ones the program's OpenRouter connection uses.
OPENROUTER_AUTHORIZE_PATH = "/auth"
OPENROUTER_TOKEN_PATH = "/api/v1/auth/keys"
# OpenRouter documents its key status reply (limits and remaining free-model requests) on the limits page
# that the free-tier list links to; the path is relative to the account's base address.
OPENROUTER_QUOTA_API = "GET /api/v1/key"

DATE_RE = re.compile(r"^\d{4}-\d{2}-\d{2}$")
EPOCH_YEAR = 2023


# ----------------------------------------------------------------------------------------------- models

def model_key(model_id):
    """The normalised name of a model id, the same key the pages use to match models across providers."""
    text = model_id.rsplit("/", 1)[-1]
    text = text.split(":", 1)[0].lower()
    text = re.sub(r"[\s_.]+", "-", text)
    text = re.sub(r"-(free|ga)$", "", text)
    text = re.sub(r"-(free|ga)(-\d{6})$", r"\2", text)
    text = re.sub(r"-\d{6}$", "", text)
    return text


def group_key(model_id):
    """The key that gathers one model's offers across providers: the model key, with Fireworks' spelling of
    version dots ("glm-5p2" for "glm-5.2") read as dots."""
    if model_id.startswith("accounts/fireworks/"):
        model_id = re.sub(r"(?<=\d)p(?=\d)", ".", model_id)
    return model_key(model_id)


def norm_name(text, keep_brackets=False):
    text = text.lower()
    if not keep_brackets:
        text = re.sub(r"\([^)]*\)", " ", text)
    return re.sub(r"[^a-z0-9]+", "", text)


def is_text_model(m):
    mods = m.get("modalities") or {}
    if "text" not in (mods.get("input") or []) or "text" not in (mods.get("output") or []):
        return False
    if m.get("status") == "deprecated":
        return False
    marker = (m["id"] + " " + (m.get("family") or "")).lower()
    if re.search(r"embed|rerank|(^|[/\s-])bge|(^|[/\s])voyage", marker):
        return False
    if re.search(r"guard|content-safety", marker):  # safety classifiers answer with a verdict, not text
        return False
    out = (m.get("limit") or {}).get("output") or 0
    if 0 < out < 16:  # classifiers that answer with a label, not text
        return False
    return True


def month_index(date_text):
    """Months from January of EPOCH_YEAR to the month of a "YYYY-MM[-DD]" text, or None."""
    m = re.match(r"^(\d{4})-(\d{2})", date_text or "")
    if not m:
        return None
    return (int(m.group(1)) - EPOCH_YEAR) * 12 + int(m.group(2)) - 1


def same_site(a, b):
    """Whether two addresses share their last two host labels (a documentation page elsewhere is no homepage)."""
    ha = (urllib.parse.urlsplit(a).hostname or "").split(".")[-2:]
    hb = (urllib.parse.urlsplit(b).hostname or "").split(".")[-2:]
    return len(ha) == 2 and ha == hb


def strip_query(url):
    parts = urllib.parse.urlsplit(url)
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path, "", ""))


# --------------------------------------------------------------------------------------- free-tier limits

def parse_amount(text):
    return num(float(text.replace(",", "")))


def num(x):
    return int(x) if float(x).is_integer() else x


UNIT_WORDS = {"request": "requests", "requests": "requests", "token": "tokens", "tokens": "tokens",
              "neuron": "neurons", "neurons": "neurons"}
RATE_RE = re.compile(r"^(?:up to\s+)?([\d,.]+)\s+(requests?|tokens?|neurons?)/(second|minute|hour|day|week|month)"
                     r"(?:\s+(.*))?$")


def parse_limit(text):
    """One free-tier limit text to the fields of a quota, or None when the text gives no figure."""
    scope, models, condition, note = "account", None, None, None
    rest = text.strip()
    credits = False
    if rest.startswith("credits: "):
        credits, rest = True, rest[len("credits: "):]
    elif rest.startswith("per model: "):
        scope, rest = "model", rest[len("per model: "):]
    else:
        m = re.match(r"^([^:$]+):\s+(.*)$", rest)
        if m:
            scope, models, rest = "model", m.group(1).strip(), m.group(2)

    if credits:
        m = re.match(r"^\$([\d,.]+)(/month)?(?:\s+(.*))?$", rest)
        if m:
            period = "month" if m.group(2) else "one-time"
            return dict(unit="usd", amount=parse_amount(m.group(1)), period=period, scope=scope,
                        models=models, condition=None, note=m.group(3))
        m = re.match(r"^([\d,.]+)\s+million\s+tokens(/model)?$", rest)
        if m:
            return dict(unit="tokens", amount=num(float(m.group(1).replace(",", "")) * 1_000_000),
                        period="one-time", scope="model" if m.group(2) else scope, models=models,
                        condition=None, note=None)
        m = re.match(r"^([\d,.]+)\s+free\s+tokens$", rest)
        if m:
            return dict(unit="tokens", amount=parse_amount(m.group(1)), period="one-time", scope=scope,
                        models=models, condition=None, note=None)
        return None

    m = re.match(r"^\$([\d,.]+)/(month|day|week)(?:\s+(.*))?$", rest)
    if m:
        return dict(unit="usd", amount=parse_amount(m.group(1)), period=m.group(2), scope=scope,
                    models=models, condition=None, note=m.group(3))
    m = RATE_RE.match(rest)
    if m:
        extra = m.group(4)
        if extra and extra.startswith("with "):
            condition = extra
        elif extra:
            note = extra
        return dict(unit=UNIT_WORDS[m.group(2)], amount=parse_amount(m.group(1)), period=m.group(3),
                    scope=scope, models=models, condition=condition, note=note)
    return None


# ------------------------------------------------------------------------------------------- generation

def match_listed(item, models):
    """The models.dev record that a free-tier list item names, or None."""
    m = re.search(r"\(([^()\s]+)\)\s*$", item)
    wanted_id = m.group(1) if m else (item if not re.search(r"\s", item) else None)
    if wanted_id:
        for x in models:
            if x["id"] == wanted_id:
                return x
        for x in models:
            if x["id"].rsplit("/", 1)[-1] == wanted_id.rsplit("/", 1)[-1]:
                return x
    for wanted in (norm_name(item), norm_name(item, keep_brackets=True)):
        for x in models:
            if norm_name(x["name"]) == wanted or norm_name(x["id"].rsplit("/", 1)[-1]) == wanted:
                return x
    return None


def listed_id(item):
    """The model id a free-tier list item spells out, or None when it only gives a display name."""
    m = re.search(r"\(([^()\s]+)\)\s*$", item)
    if m:
        return m.group(1)
    return item if not re.search(r"\s", item) else None


def price_of(m):
    cost = m.get("cost")
    if not isinstance(cost, dict) or cost.get("input") is None or cost.get("output") is None:
        return None
    return {"input": cost["input"], "output": cost["output"]}


def cn_brief(q):
    period = {"second": "每秒", "minute": "每分钟", "hour": "每小时", "day": "每天", "week": "每周",
              "month": "每月", "one-time": "一次性"}[q["period"]]
    unit = {"requests": "次请求", "tokens": "tokens", "usd": "美元额度", "neurons": "Neurons"}.get(q["unit"], q["unit"])
    amount = q["amount"]
    figure = f"{amount:,}" if isinstance(amount, int) else f"{amount:g}"
    text = f"{period} {figure} {unit}"
    if q.get("models"):
        text = f"{q['models']}：{text}"
    return text


def zero_price(price):
    return price is not None and price["input"] == 0 and price["output"] == 0


def price_tells_nothing(m):
    """Whether a zero token price says nothing about what a model costs: a router (the routed model's price
    applies) or a model whose output is more than text (music, images: priced per piece, not per token)."""
    parts = m["id"].split(":", 1)[0].lower().split("/")
    router = m.get("family") == "auto" or any(p == "auto" or p.endswith("-auto") for p in parts) or \
        re.search(r"\brouter\b", m.get("name") or "", re.IGNORECASE) is not None
    return router or set((m.get("modalities") or {}).get("output") or []) != {"text"}


class ProviderFacts:
    """What the facts say about one provider of the hand-kept table, before the entry is written."""

    def __init__(self, facts, row):
        self.row = row
        self.pid = pid = row["id"]
        self.mdp = facts.md.get(row.get("modelsdev")) if row.get("modelsdev") else None
        if row.get("modelsdev") and self.mdp is None:
            raise Fail(f"{pid}: models.dev id {row['modelsdev']} is not in the facts")
        self.fts = []
        for name in row.get("free_tiers", []):
            if name not in facts.ft:
                raise Fail(f"{pid}: free-tier entry {name!r} is not in the facts")
            self.fts.append(facts.ft[name][1])
        self.ep = facts.ep.get(pid)
        self.choice = ApiChoice(pid, self.mdp, self.ep)
        self.api = self.choice.api
        self.sources = dict(self.choice.sources)
        # The fact files the entry draws on: the address facts also where they give no usable address,
        # since the summary then says why.
        self.used_files = set()
        if self.ep:
            self.used_files.add(ENDPOINTS)
        if self.mdp and self.mdp.get("api"):
            self.used_files.add(MODELSDEV)
        self.doubts = list(self.choice.doubts)
        self.read_free_tiers()
        self.read_homepage_and_signup()

    def read_free_tiers(self):
        """Quotas, terms, sign-up notes and tags from the free-tier entries."""
        sources = self.sources
        self.quotas, self.terms, self.notes, self.requires, self.tags = [], [], [], [], []
        self.homepage = ""
        for ft in self.fts:
            self.used_files.add(FREE_TIERS)
            name = ft["name"]
            evidence = strip_query(ft.get("limits_url") or ft["url"])
            evidence_ref = ft_ref(name, "limits_url" if ft.get("limits_url") else "url")
            if not self.homepage:
                self.homepage = strip_query(ft["url"])
                sources["homepage"] = ft_ref(name, "url")
            for i, text in enumerate(ft.get("limits", [])):
                q = parse_limit(text)
                if q is None:
                    continue
                if name.startswith("Mistral (Codestral)") and not q["models"]:
                    q["models"] = "Codestral"
                    q["scope"] = "model"
                quota = {"unit": q["unit"], "amount": q["amount"], "period": q["period"], "reset": None,
                         "scope": q["scope"], "models": q["models"], "condition": q["condition"],
                         "expires_days": None, "note": q["note"], "evidence": evidence}
                sources[f"quotas[{len(self.quotas)}]"] = f"{ft_ref(name, f'limits[{i}]')}; evidence {evidence_ref}"
                self.quotas.append(quota)
            for i, note in enumerate(ft.get("notes", [])):
                if re.search(r"\bdata\b|training", note):
                    sources[f"terms[{len(self.terms)}]"] = ft_ref(name, f"notes[{i}]")
                    self.terms.append({"point": note, "url": strip_query(ft["url"])})
                else:
                    self.notes.append(f"{name}: {note}" if len(self.fts) > 1 else note)
                    sources.setdefault("signup.notes", [])
                    sources["signup.notes"].append(ft_ref(name, f"notes[{i}]"))
                    if "phone number verification" in note and "phone" not in self.requires:
                        self.requires.append("phone")
                        sources["signup.requires"] = ft_ref(name, f"notes[{i}]")
            tag = {"free": "免费层", "trial credits": "试用金"}.get(ft["section"])
            if tag and tag not in self.tags:
                self.tags.append(tag)
        if isinstance(sources.get("signup.notes"), list):
            sources["signup.notes"] = "; ".join(sources["signup.notes"])

    def read_homepage_and_signup(self):
        mdp, api = self.mdp, self.api
        if not self.homepage and api and mdp and mdp.get("doc") and same_site(mdp["doc"], api["base_url"]):
            self.homepage = mdp["doc"]
            self.sources["homepage"] = md_ref(mdp["id"], "doc")
            self.used_files.add(MODELSDEV)
        url, source, doubt = signup_address(self.pid, self.ep, self.homepage, self.sources.get("homepage"))
        self.signup_url = url
        if source:
            self.sources["signup.url"] = source
        if doubt:
            self.doubts.append(doubt)

    def read_offers(self, facts, extra_listed):
        """The provider's offers: listed free-tier models, models its published limits cover, models at a
        published price of 0, and the rest of its priced models as paid."""
        pid, mdp = self.pid, self.mdp
        md_date = facts.dates[MODELSDEV]
        md_models = [m for m in (mdp["models"] if mdp else []) if is_text_model(m)]
        access_of = {}  # model id -> (access, since, sources)
        if mdp and pid == "openrouter":
            for m in md_models:
                if m["id"].endswith(":free"):
                    access_of[m["id"]] = ("free", md_date, [md_ref(mdp["id"], f"models[id={m['id']}]")])
        for ft in self.fts:
            name = ft["name"]
            section = ft["section"]
            listed = ft.get("models", [])
            for i, item in enumerate(listed):
                rec = match_listed(item, md_models)
                access = "free" if section == "free" else "quota"
                ref = ft_ref(name, f"models[{i}]")
                if rec is not None:
                    prev = access_of.get(rec["id"])
                    srcs = (prev[2] if prev else []) + [ref]
                    if prev and prev[0] == "free":
                        access = "free"
                    access_of[rec["id"]] = (access, facts.dates[FREE_TIERS] if not prev else prev[1], srcs)
                elif listed_id(item):
                    extra_listed.append((pid, listed_id(item), access, facts.dates[FREE_TIERS], [ref]))
            if not listed and ft.get("limits") and any(parse_limit(t) for t in ft["limits"]):
                # A published limit with no model list covers the provider's models: every model for the
                # free section, every priced model for trial credits.
                for m in md_models:
                    if m["id"] in access_of:
                        continue
                    if section != "free" and price_of(m) is None:
                        continue
                    access_of[m["id"]] = ("quota", facts.dates[FREE_TIERS],
                                          [md_ref(mdp["id"], f"models[id={m['id']}]"), ft_ref(name, "limits")])
        self.offers = []
        for m in md_models:
            ref = md_ref(mdp["id"], f"models[id={m['id']}]")
            price = price_of(m)
            if zero_price(price) and price_tells_nothing(m) and m["id"] not in access_of:
                continue
            if zero_price(price) and not price_tells_nothing(m):
                # A published price of 0 is a free offer.
                prev = access_of.get(m["id"])
                srcs = prev[2] if prev else []
                access_of[m["id"]] = ("free", prev[1] if prev and prev[0] == "free" else md_date,
                                      srcs + [ref + ".cost"])
            if m["id"] in access_of:
                access, since, srcs = access_of[m["id"]]
                if ref not in srcs:
                    srcs = [ref] + srcs
                self.offers.append(dict(provider=pid, model=m["id"], access=access, price=price, since=since,
                                        sources=srcs, record=m))
            elif price is not None:
                self.offers.append(dict(provider=pid, model=m["id"], access="paid", price=price, since=None,
                                        sources=[ref + ".cost"], record=m))


def join_extra_listed(all_facts, extra_listed):
    """Free-tier list items that spell out a model id with no record at their provider join the offers of
    the same model elsewhere, which give them their facts."""
    groups = {}
    for pf in all_facts:
        for o in pf.offers:
            groups.setdefault(group_key(o["model"]), []).append(o)
    by_id = {pf.pid: pf for pf in all_facts}
    for pid, model_id, access, since, srcs in extra_listed:
        key = group_key(model_id)
        if key in groups and not any(o["provider"] == pid for o in groups[key]):
            rec = groups[key][0]["record"]
            o = dict(provider=pid, model=model_id, access=access, price=None, since=since,
                     sources=srcs + ["model facts: " + groups[key][0]["sources"][0]], record=rec)
            groups[key].append(o)
            by_id[pid].offers.append(o)


def onboarding_of(pf):
    onboarding = {"level": "L1", "key_page": None, "key_pattern": None, "quota_api": None,
                  "quota_headers": [], "oauth": None}
    if pf.pid == "openrouter" and pf.api:
        host = urllib.parse.urlsplit(pf.api["base_url"])
        origin = f"{host.scheme}://{host.netloc}"
        onboarding["level"] = "L3"
        onboarding["quota_api"] = OPENROUTER_QUOTA_API
        onboarding["oauth"] = {"authorize_url": origin + OPENROUTER_AUTHORIZE_PATH,
                               "token_url": origin + OPENROUTER_TOKEN_PATH, "client_id": None,
                               "scope": None, "pkce": "S256", "loopback": True}
        pf.sources["onboarding.quota_api"] = ft_ref("OpenRouter", "limits_url") + \
            " (the key status endpoint documented there)"
        pf.sources["onboarding.oauth"] = pf.sources["api.base_url"] + " (host)"
    return onboarding


def status_and_summary(pf, free_ids):
    api, quotas, doubts = pf.api, pf.quotas, pf.doubts
    if api and quotas:
        plain = [q for q in quotas if not q["condition"]]
        summary = "免费额度：" + "；".join(cn_brief(q) for q in plain[:4]) + \
            ("；等" if len(plain) > 4 else "") + "。"
    elif api:
        address_doubt = next((d for d in doubts if d[0] == OPENAI_FIELD), None)
        summary = ("接口地址" + (DOUBT_WORDS[address_doubt[1]] if address_doubt else "来自公开资料") +
                   "；公开资料里没有它的免费额度，待核实。")
        doubts = [d for d in doubts if d is not address_doubt]
    else:
        if pf.choice.only_anthropic:
            reason = "公开资料只给了它的 Claude 接口地址，没有 OpenAI 风格的接口地址"
        elif pf.choice.only_template:
            reason = "公开资料里它的接口地址要按地区填写主机名"
        else:
            reason = "公开资料里没有它的接口地址" + ("" if quotas else "和免费额度")
        summary = f"{reason}，暂时不能添加 Key，待核实。"
        if quotas:
            summary += "已公布的免费额度见下。"
    summary += doubt_text(doubts)
    if free_ids:
        summary += f"列为免费的模型 {len(free_ids)} 个。"
    status = "verified" if api and quotas and not pf.doubts else "unconfirmed"
    return status, summary


def catalog_entry(pf, facts):
    row, api, sources = pf.row, pf.api, pf.sources
    free_ids = sorted({o["model"] for o in pf.offers if o["access"] == "free"})
    if api:
        api["free_models"] = free_ids
        if free_ids:
            sources["api.free_models"] = "the offers of this provider marked free in models.json, each traced there"
        if pf.pid == "openrouter":
            api["free_model_rule"] = "模型 ID 以 \":free\" 结尾的是免费模型，它们共用每天的免费请求额度。"
            sources["api.free_model_rule"] = md_ref(pf.mdp["id"], "models[id=*:free]") + "; " + \
                ft_ref("OpenRouter", "notes[0]")
    onboarding = onboarding_of(pf)
    tags = list(pf.tags)
    if free_ids and "免费模型" not in tags:
        tags.append("免费模型")
    status, summary = status_and_summary(pf, free_ids)
    region = row.get("region", "global") if api else "global"
    if api and api["base_url"].split("/")[2].endswith(".cn"):
        region = "cn"
    # The newest date of the fact files the entry draws on; none for an entry that is only a name.
    dates = sorted(facts.dates[f] for f in pf.used_files)
    return {
        "id": pf.pid,
        "name": row["name"],
        "name_zh": row.get("name_zh"),
        "homepage": pf.homepage,
        "region": region,
        "api_usable": api is not None,
        "status": status,
        "last_verified": dates[-1] if dates else "",
        "summary": summary,
        "api": api,
        "signup": {"url": pf.signup_url, "requires": pf.requires, "regions_blocked": [],
                   "notes": "; ".join(pf.notes) if pf.notes else None},
        "quotas": pf.quotas,
        "overage": "unknown",
        "onboarding": onboarding,
        "terms": pf.terms,
        "tags": tags,
        "sources": sources,
    }


def build(facts, table, families):
    docs = table["documents"]
    if docs["fact_dates"] != facts.dates:
        raise Fail(f"the table's fact_dates {docs['fact_dates']} differ from the facts' {facts.dates}")
    extra_listed = []  # (provider id, model id, access, since, sources) for listed ids without a record
    all_facts = [ProviderFacts(facts, row) for row in table["providers"]]
    for pf in all_facts:
        pf.read_offers(facts, extra_listed)
    join_extra_listed(all_facts, extra_listed)
    catalog_providers = [catalog_entry(pf, facts) for pf in all_facts]
    catalog = {"version": docs["catalog_version"], "generated_at": docs["generated_at"],
               "count": len(catalog_providers), "providers": catalog_providers}
    offers = {pf.pid: pf.offers for pf in all_facts}
    models = build_directory(facts, docs, catalog_providers, offers, families)
    return catalog, models


def tier_of(family, families):
    if not family:
        return 0
    family = re.sub(r"-free$", "", family)
    for tier, names in families["tiers"].items():
        if family in names:
            return int(tier)
    return 0


def size_billions(text):
    best = None
    for m in re.finditer(r"(?<![a-z0-9.])(\d+(?:\.\d+)?)b(?![a-z0-9])", text.lower()):
        value = float(m.group(1))
        best = value if best is None else max(best, value)
    m = re.search(r"(?<![a-z0-9])(\d+)x(\d+(?:\.\d+)?)b(?![a-z0-9])", text.lower())
    if m:
        best = max(best or 0, float(m.group(1)) * float(m.group(2)))
    return best


def quality_of(rec, families):
    months = month_index(rec.get("release_date"))
    recency = min(max(months or 0, 0), 48) * 0.5
    ctx = (rec.get("limit") or {}).get("context") or 0
    context = min(max(math.log2(ctx / 4096), 0), 8) * 1.5 if ctx > 0 else 0
    size = size_billions(rec["id"].split(":")[0] + " " + rec.get("name", ""))
    size_points = min(max(math.log2(size), 0), 10) * 1.2 if size else 6
    total = (recency + context + (8 if rec.get("reasoning") else 0) + (6 if rec.get("tool_call") else 0)
             + size_points + tier_of(rec.get("family"), families))
    return round(total, 1)


def display_name(rec):
    name = re.sub(r"\s*\(free\)\s*$", "", rec.get("name") or rec["id"])
    name = re.sub(r"^[A-Za-z][\w.-]*:\s+", "", name)  # "Vendor: Model" names
    return re.sub(r"\s+", " ", name).strip() or rec["id"]


RANK = {"free": 0, "quota": 1, "paid": 2}


def one_offer_per_provider(group, order):
    """One offer per provider, the most generous access first, then the first in the facts; ordered free,
    quota, paid and by catalog order."""
    seen, chosen = set(), []
    for o in sorted(group, key=lambda o: (order.index(o["provider"]), RANK[o["access"]])):
        if o["provider"] not in seen:
            seen.add(o["provider"])
            chosen.append(o)
    chosen.sort(key=lambda o: (RANK[o["access"]], order.index(o["provider"])))
    return chosen


def representative(chosen, order):
    """The offer whose record gives the entry its id, name and facts: a vendor-qualified lower-case id,
    OpenRouter's first, then any vendor-qualified id, then the first offer."""
    def rep_rank(o):
        qualified = re.fullmatch(r"[^/@:]+/[^/@]+", o["model"]) is not None
        return (not qualified, o["model"] != o["model"].lower(), o["provider"] != "openrouter",
                order.index(o["provider"]))
    return min(chosen, key=rep_rank)


def merged_by_name(groups, order):
    """Groups whose entries would carry the same display name (letter case aside) are one model that the
    providers spell differently ("meta/llama-3.1-8b" and "meta-llama/llama-3.1-8b-instruct")."""
    merged, first_key = {}, {}
    for key, group in groups.items():
        name = display_name(representative(one_offer_per_provider(group, order), order)["record"]).lower()
        merged.setdefault(first_key.setdefault(name, key), []).extend(group)
    return merged


def build_directory(facts, docs, catalog_providers, offers, families):
    order = [p["id"] for p in catalog_providers]
    verified = {p["id"]: p["status"] == "verified" for p in catalog_providers}
    groups = {}
    for pid in order:
        for o in offers[pid]:
            groups.setdefault(group_key(o["model"]), []).append(o)

    models = []
    for group in merged_by_name(groups, order).values():
        if not any(o["access"] in ("free", "quota") for o in group):
            continue
        chosen = one_offer_per_provider(group, order)
        rep = representative(chosen, order)
        rec = rep["record"]
        model_id = rep["model"].split(":")[0] if ":" in rep["model"] else rep["model"]
        vendor = model_id.split("/")[0] if "/" in model_id else None
        created = rec.get("release_date") if DATE_RE.match(rec.get("release_date") or "") else None
        ctx = (rec.get("limit") or {}).get("context") or None
        months = month_index(rec.get("release_date"))
        free_n = sum(1 for o in chosen if o["access"] == "free")
        quota_n = sum(1 for o in chosen if o["access"] == "quota")
        paid_n = sum(1 for o in chosen if o["access"] == "paid")
        heat = 100 * free_n + 30 * quota_n + 10 * paid_n + min(max(months or 0, 0), 48)
        out_offers = []
        for o in chosen:
            item = {"provider": o["provider"], "model": o["model"], "access": o["access"], "price": o["price"]}
            if o["access"] != "paid":
                item["since"] = o["since"]
            item["sources"] = o["sources"]
            out_offers.append(item)
        models.append({
            "id": model_id,
            "key": model_key(model_id),
            "name": display_name(rec),
            "vendor": vendor,
            "description": "",
            "context_length": ctx,
            "input_modalities": list((rec.get("modalities") or {}).get("input") or []),
            "tools": bool(rec.get("tool_call")),
            "reasoning": bool(rec.get("reasoning")),
            "created": created,
            "hugging_face_id": None,
            "open_weights": bool(rec.get("open_weights")),
            "description_source": None,
            "offers": out_offers,
            "quality": quality_of(rec, families),
            "heat": heat,
            "downloads": None,
            "openrouter_tokens_day": None,
        })
    models.sort(key=lambda m: (-m["heat"], -m["quality"], m["id"]))

    directory_providers = {}
    for pid in order:
        items = sorted(offers[pid], key=lambda o: (RANK[o["access"]], o["model"]))
        counts = {a: len({o["model"] for o in items if o["access"] == a}) for a in ACCESSES}
        directory_providers[pid] = {
            "score": 3 * counts["free"] + counts["quota"],
            "verified": verified[pid],
            "ended": 0,
            "total": len(items),
            "free": counts["free"],
            "quota": counts["quota"],
            "paid": counts["paid"],
            "models": [{"model": o["model"], "access": o["access"], "price": o["price"]} for o in items],
        }
    return {
        "version": docs["models_version"],
        "baseline": docs["baseline"],
        "generated_at": docs["generated_at"],
        "sources": facts.sources,
        "count": len(models),
        "providers": directory_providers,
        "models": models,
    }


# ------------------------------------------------------------------------------------------------ check

def host_of(url):
    parts = urllib.parse.urlsplit(url.strip())
    if parts.scheme not in ("http", "https") or not parts.hostname:
        raise Fail(f"not an http(s) address with a host: {url!r}")
    return parts.scheme, parts.hostname.lower()


def quota_address(quota_api, base_url):
    s = quota_api.strip()
    if s.startswith("GET"):
        s = s[3:].lstrip()
    if s.startswith("/"):
        return urllib.parse.urljoin(base_url, s)
    return s


def check_base_url(reference, address):
    """The base address rule: the reference host, its parent domain, or a subdomain of that; https, or
    the reference's own scheme."""
    ref_scheme, ref_host = host_of(reference)
    scheme, host = host_of(address)
    if scheme != "https" and scheme != ref_scheme:
        raise Fail(f"{address}: scheme must be https")
    pieces = ref_host.split(".")
    domain = ".".join(pieces[1:]) if len(pieces) >= 3 else ref_host
    if not (host == ref_host or host == domain or host.endswith("." + domain)):
        raise Fail(f"{address}: host {host} is outside {ref_host} / {domain}")


def expect(cond, what):
    if not cond:
        raise Fail(what)


def is_text(v):
    return isinstance(v, str)


def opt_text(v):
    return v is None or isinstance(v, str)


def text_list(v):
    return isinstance(v, list) and all(isinstance(x, str) for x in v)


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def check_keys(obj, keys, where):
    expect(isinstance(obj, dict), f"{where}: not an object")
    expect(list(obj)[:len(keys)] == keys, f"{where}: keys {list(obj)[:len(keys)]} are not {keys}")


def check_catalog(catalog, expected_ids):
    expect(list(catalog)[:2] == ["version", "generated_at"] and list(catalog)[-1] == "providers",
           "catalog: top-level keys out of order")
    v = catalog["version"]
    expect(isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 0xFFFFFFFF, "catalog: version")
    expect(opt_text(catalog["generated_at"]), "catalog: generated_at")
    providers = catalog["providers"]
    ids = [p.get("id") for p in providers]
    expect(ids == expected_ids, "catalog: provider ids differ from the hand-kept table's order")
    for p in providers:
        w = f"provider {p['id']}"
        check_keys(p, PROVIDER_KEYS, w)
        expect(re.fullmatch(r"[a-z0-9-]+", p["id"]) is not None, f"{w}: id")
        for k in ("name", "homepage", "region", "status", "last_verified", "overage"):
            expect(is_text(p[k]), f"{w}: {k} must be text")
        for k in ("name_zh", "summary"):
            expect(opt_text(p[k]), f"{w}: {k}")
        expect(p["region"] in REGIONS, f"{w}: region")
        expect(p["status"] in STATUSES, f"{w}: status")
        expect(p["overage"] in OVERAGES, f"{w}: overage")
        sources = p.get("sources")
        expect(isinstance(sources, dict), f"{w}: sources")
        # An entry that is only a name was never verified and carries no date.
        expect(DATE_RE.match(p["last_verified"]) is not None if sources else p["last_verified"] == "",
               f"{w}: last_verified")
        expect(isinstance(p["api_usable"], bool), f"{w}: api_usable")
        expect(p["api_usable"] == (p["api"] is not None), f"{w}: api_usable must say whether api exists")
        expect(text_list(p["tags"]), f"{w}: tags")
        doubtful = [k for k, v in sources.items() if re.search(r"\((secondary|derived):", v)]
        expect(not doubtful or p["status"] == "unconfirmed", f"{w}: {doubtful} in doubt, yet verified")

        api = p["api"]
        if api is not None:
            check_keys(api, API_KEYS, f"{w}.api")
            expect(text_list(api["protocol"]) and "openai" in api["protocol"] and set(api["protocol"]) <= PROTOCOLS,
                   f"{w}.api.protocol")
            expect(("anthropic" in api["protocol"]) == bool(api["anthropic_base_url"]),
                   f"{w}.api.protocol must name anthropic exactly when there is an Anthropic-style address")
            expect(is_text(api["base_url"]), f"{w}.api.base_url")
            host_of(api["base_url"])
            expect(opt_text(api["anthropic_base_url"]), f"{w}.api.anthropic_base_url")
            if api["anthropic_base_url"]:
                check_base_url(api["base_url"], api["anthropic_base_url"])
                expect("ACCOUNT_ID" not in api["anthropic_base_url"], f"{w}: accounts copy the Anthropic-style "
                       "address as it stands, so it cannot be a template")
                expect("api.anthropic_base_url" in sources, f"{w}: api.anthropic_base_url has no source")
            expect(text_list(api["free_models"]), f"{w}.api.free_models")
            expect(opt_text(api["free_model_rule"]), f"{w}.api.free_model_rule")
            expect("api.base_url" in sources, f"{w}: api.base_url has no source")

        signup = p["signup"]
        check_keys(signup, SIGNUP_KEYS, f"{w}.signup")
        expect(is_text(signup["url"]), f"{w}.signup.url")
        if signup["url"]:
            host_of(signup["url"])
            expect("signup.url" in sources, f"{w}: signup.url has no source")
        expect(text_list(signup["requires"]) and set(signup["requires"]) <= REQUIREMENTS, f"{w}.signup.requires")
        expect(text_list(signup["regions_blocked"]) and
               all(re.fullmatch(r"[A-Z]{2}", r) for r in signup["regions_blocked"]), f"{w}.signup.regions_blocked")
        expect(opt_text(signup["notes"]), f"{w}.signup.notes")

        expect(isinstance(p["quotas"], list), f"{w}.quotas")
        for i, q in enumerate(p["quotas"]):
            qw = f"{w}.quotas[{i}]"
            check_keys(q, QUOTA_KEYS, qw)
            expect(q["unit"] in UNITS, f"{qw}.unit")
            expect(q["amount"] is None or is_number(q["amount"]), f"{qw}.amount")
            expect(q["period"] in PERIODS, f"{qw}.period")
            expect(q["reset"] is None or q["reset"] == "rolling" or
                   re.fullmatch(r"\d{2}:\d{2} [A-Za-z_/]+", q["reset"]) is not None, f"{qw}.reset")
            expect(q["scope"] in SCOPES, f"{qw}.scope")
            for k in ("models", "condition", "note"):
                expect(opt_text(q[k]), f"{qw}.{k}")
            e = q["expires_days"]
            expect(e is None or (isinstance(e, int) and not isinstance(e, bool)), f"{qw}.expires_days")
            expect(is_text(q["evidence"]), f"{qw}.evidence")
            host_of(q["evidence"])
            expect(f"quotas[{i}]" in sources, f"{qw}: no source")

        ob = p["onboarding"]
        check_keys(ob, ONBOARDING_KEYS, f"{w}.onboarding")
        expect(ob["level"] in LEVELS, f"{w}.onboarding.level")
        for k in ("key_page", "key_pattern", "quota_api"):
            expect(opt_text(ob[k]), f"{w}.onboarding.{k}")
        expect(text_list(ob["quota_headers"]), f"{w}.onboarding.quota_headers")
        if ob["quota_api"] is not None:
            expect(api is not None, f"{w}: quota_api without an API address")
            check_base_url(api["base_url"], quota_address(ob["quota_api"], api["base_url"]))
            expect("onboarding.quota_api" in sources, f"{w}: quota_api has no source")
        oauth = ob["oauth"]
        if oauth is not None:
            check_keys(oauth, OAUTH_KEYS, f"{w}.onboarding.oauth")
            expect(is_text(oauth["authorize_url"]) and is_text(oauth["token_url"]), f"{w}: oauth addresses")
            for k in ("authorize_url", "token_url"):
                expect(host_of(oauth[k])[0] == "https", f"{w}: oauth {k} must use https")
                expect(api is not None, f"{w}: oauth without an API address")
                check_base_url(api["base_url"], oauth[k])
            expect(opt_text(oauth["client_id"]) and opt_text(oauth["scope"]), f"{w}: oauth optional texts")
            expect(oauth["pkce"] == "S256", f"{w}: oauth pkce")
            expect(isinstance(oauth["loopback"], bool), f"{w}: oauth loopback")
            expect("onboarding.oauth" in sources, f"{w}: oauth has no source")

        expect(isinstance(p["terms"], list), f"{w}.terms")
        for i, t in enumerate(p["terms"]):
            check_keys(t, TERM_KEYS, f"{w}.terms[{i}]")
            expect(is_text(t["point"]) and is_text(t["url"]), f"{w}.terms[{i}]")

        if p["status"] == "verified":
            expect(api is not None and p["quotas"], f"{w}: verified without address and quotas")


def check_models(models, catalog):
    expect(list(models) == MODELS_TOP_KEYS, "models: top-level keys out of order")
    expect(models["version"] == 2, "models: version")
    expect(DATE_RE.match(models["baseline"]) is not None, "models: baseline")
    expect(is_text(models["generated_at"]) and DATE_RE.match(models["generated_at"][:10]) is not None,
           "models: generated_at")
    expect(text_list(models["sources"]), "models: sources")
    expect(models["count"] == len(models["models"]), "models: count")
    catalog_ids = [p["id"] for p in catalog["providers"]]
    expect(set(models["providers"]) <= set(catalog_ids), "models: providers map names unknown providers")
    for pid, entry in models["providers"].items():
        check_keys(entry, DIRECTORY_PROVIDER_KEYS, f"models.providers.{pid}")
        for m in entry["models"]:
            expect(m["access"] in ACCESSES, f"models.providers.{pid}: access")
    for p in catalog["providers"]:
        listed = models["providers"].get(p["id"], {}).get("free", 0)
        said = re.search(r"列为免费的模型 (\d+) 个", p["summary"] or "")
        expect((int(said.group(1)) if said else 0) == listed,
               f"provider {p['id']}: the summary's count of free models differs from the directory's {listed}")
        if p["api"]:
            expect(len(p["api"]["free_models"]) == listed, f"provider {p['id']}: api.free_models differ from "
                   f"the directory's {listed} free models")
    seen_ids, seen_names = set(), set()
    for m in models["models"]:
        w = f"model {m.get('id')}"
        check_keys(m, MODEL_KEYS, w)
        expect(is_text(m["id"]) and m["id"] not in seen_ids, f"{w}: id missing or repeated")
        seen_ids.add(m["id"])
        expect(is_text(m["name"]) and is_text(m["key"]), f"{w}: name/key")
        expect(m["name"].lower() not in seen_names, f"{w}: a second entry named {m['name']}")
        seen_names.add(m["name"].lower())
        expect(opt_text(m["vendor"]) and is_text(m["description"]), f"{w}: vendor/description")
        expect(m["context_length"] is None or (isinstance(m["context_length"], int) and m["context_length"] > 0),
               f"{w}: context_length")
        expect(text_list(m["input_modalities"]) and "text" in m["input_modalities"], f"{w}: input_modalities")
        for k in ("tools", "reasoning", "open_weights"):
            expect(isinstance(m[k], bool), f"{w}: {k}")
        expect(m["created"] is None or DATE_RE.match(m["created"]) is not None, f"{w}: created")
        expect(is_number(m["quality"]) and is_number(m["heat"]), f"{w}: quality/heat")
        expect(m["offers"], f"{w}: no offers")
        expect(any(o["access"] in ("free", "quota") for o in m["offers"]), f"{w}: no free or quota offer")
        for o in m["offers"]:
            keys = OFFER_KEYS + (["since"] if o["access"] != "paid" else [])
            check_keys(o, keys, f"{w}.offer")
            expect(o["provider"] in catalog_ids, f"{w}: offer of unknown provider {o['provider']}")
            expect(is_text(o["model"]) and o["access"] in ACCESSES, f"{w}: offer model/access")
            pr = o["price"]
            expect(pr is None or (set(pr) == {"input", "output"} and is_number(pr["input"]) and
                                  is_number(pr["output"])), f"{w}: offer price")
            if o["access"] != "paid":
                expect(DATE_RE.match(o["since"]) is not None, f"{w}: offer since")
            expect(text_list(o.get("sources")) and o["sources"], f"{w}: offer of {o['provider']} has no source")
            if o["access"] == "paid":
                expect(pr is not None and (pr["input"] > 0 or pr["output"] > 0),
                       f"{w}: paid offer of {o['provider']} without a price above 0")


def check(catalog, models, table):
    check_catalog(catalog, [row["id"] for row in table["providers"]])
    check_models(models, catalog)


# ----------------------------------------------------------------------------------------------- output

def catalog_text(catalog):
    return json.dumps(catalog, ensure_ascii=False, indent=1) + "\n"


def models_text(models):
    return json.dumps(models, ensure_ascii=False, separators=(",", ":")) + "\n"


def auto_reach(catalog, models, anthropic):
    """The free and quota offers that "auto" can use with one key at every provider (for Anthropic-style
    requests only at providers with an Anthropic-style address), and the providers they are at."""
    apis = {p["id"]: p["api"] for p in catalog["providers"] if p["api"]}
    offers = set()
    for m in models["models"]:
        for o in m["offers"]:
            api = apis.get(o["provider"])
            if o["access"] == "paid" or not api or (anthropic and not api["anthropic_base_url"]):
                continue
            if ":free" in (api["free_model_rule"] or "") and not o["model"].endswith(":free"):
                continue
            offers.add((o["provider"], o["model"]))
    return offers, {p for p, _ in offers}


def summary_line(catalog, models):
    providers = catalog["providers"]
    with_api = sum(1 for p in providers if p["api"])
    anthropic = sum(1 for p in providers if p["api"] and p["api"]["anthropic_base_url"])
    verified = sum(1 for p in providers if p["status"] == "verified")
    quotas = sum(len(p["quotas"]) for p in providers)
    quota_api = sum(1 for p in providers if p["onboarding"]["quota_api"])
    oauth = sum(1 for p in providers if p["onboarding"]["oauth"])
    by_access = {a: 0 for a in ("free", "quota", "paid")}
    for m in models["models"]:
        for o in m["offers"]:
            by_access[o["access"]] += 1
    reach = {style: auto_reach(catalog, models, style == "anthropic") for style in ("openai", "anthropic")}
    auto = ", ".join(f"{style} {len(o)} offers at {len(p)} providers" for style, (o, p) in reach.items())
    return (f"providers {len(providers)}, with an address {with_api}, Anthropic-style {anthropic}, "
            f"verified {verified}, quotas {quotas}, quota_api {quota_api}, oauth {oauth}; models {models['count']}, "
            f"offers free {by_access['free']}, quota {by_access['quota']}, paid {by_access['paid']}; "
            f"auto reaches {auto}")


def generated_texts(facts, table):
    catalog, models = build(facts, table, load_json(TABLES / "model_families.json"))
    check(catalog, models, table)
    return catalog_text(catalog), models_text(models), summary_line(catalog, models)


def main(argv):
    table = load_json(TABLES / "providers.json")
    if argv[1:] == ["--check"]:
        catalog_now = CATALOG_OUT.read_text(encoding="utf-8")
        models_now = MODELS_OUT.read_text(encoding="utf-8")
        catalog, models = json.loads(catalog_now), json.loads(models_now)
        check(catalog, models, table)
        catalog_text_, models_text_, _ = generated_texts(Facts(), table)
        expect(catalog_text_ == catalog_now, "data/catalog.json is not what the facts in tools/builtin/facts give")
        expect(models_text_ == models_now, "data/models.json is not what the facts in tools/builtin/facts give")
        print("documents pass and regenerate: " + summary_line(catalog, models))
        return 0
    if len(argv) == 3 and argv[1] == "--facts":
        # The kept copies must give the same documents as the full files they are trimmed from.
        full = generated_texts(Facts(argv[2]), table)
        write_trimmed(argv[2], table)
        expect(generated_texts(Facts(), table) == full, "the trimmed facts give other documents than the full ones")
    elif len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    catalog_text_, models_text_, summary = generated_texts(Facts(), table)
    CATALOG_OUT.parent.mkdir(parents=True, exist_ok=True)
    CATALOG_OUT.write_text(catalog_text_, encoding="utf-8")
    MODELS_OUT.write_text(models_text_, encoding="utf-8")
    print("wrote data/catalog.json and data/models.json: " + summary)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Fail as e:
        print(f"gen_builtin_docs: {e}", file=sys.stderr)
        sys.exit(1)
