"""The fact files behind the built-in documents: reading them, naming their entries in `sources`, and the
trimmed copies kept in the project (tools/builtin/facts/), from which the documents are regenerated.

The copies hold the values and their source references: models.dev data of the providers the hand-kept
table maps, with the fields the generator reads; the free-tier list as published; the provider endpoints
without the quoted excerpts."""

import json
import re
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
PROJECT_FACTS = TOOLS / "builtin" / "facts"

MODELSDEV = "modelsdev.json"
FREE_TIERS = "free-tiers.json"
ENDPOINTS = "provider-endpoints.json"
FACT_FILES = (MODELSDEV, FREE_TIERS, ENDPOINTS)

MD_PROVIDER_KEYS = ("id", "name", "api", "doc", "npm")
MD_MODEL_KEYS = ("id", "name", "family", "release_date", "open_weights", "reasoning", "tool_call", "modalities",
                 "limit", "cost", "status")


class Fail(Exception):
    pass


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def fact_date(source_text):
    """The date at the end of a fact file's `source` text ("..., 2026-07-02")."""
    m = re.search(r"(\d{4}-\d{2}-\d{2})\s*$", source_text)
    if not m:
        raise Fail(f"no date in source text {source_text!r}")
    return m.group(1)


class Facts:
    def __init__(self, folder=PROJECT_FACTS):
        folder = Path(folder)
        md = load_json(folder / MODELSDEV)
        ft = load_json(folder / FREE_TIERS)
        ep = load_json(folder / ENDPOINTS)
        self.md_source, self.ft_source = md["source"], ft["source"]
        self.ep_source = ("provider endpoints: npm packages, repository files at a commit and provider "
                          f"documentation pages, {ep['generated']}")
        self.dates = {MODELSDEV: fact_date(md["source"]), FREE_TIERS: fact_date(ft["source"]),
                      ENDPOINTS: ep["generated"]}
        self.md = {p["id"]: p for p in md["providers"]}
        self.ft = {p["name"]: (i, p) for i, p in enumerate(ft["providers"])}
        self.ep = ep["providers"]

    @property
    def sources(self):
        return [self.md_source, self.ft_source, self.ep_source]


def md_ref(pid, field=None):
    ref = f"{MODELSDEV} providers[id={pid}]"
    return f"{ref}.{field}" if field else ref


def ft_ref(name, field=None):
    ref = f"{FREE_TIERS} providers[name={name}]"
    return f"{ref}.{field}" if field else ref


def ep_ref(pid, field):
    return f"{ENDPOINTS} providers[{pid}].{field}"


# ------------------------------------------------------------------------------------------ trimmed copies

def trimmed_model(m):
    out = {k: m[k] for k in MD_MODEL_KEYS if k in m}
    for key, kept in (("limit", ("context", "output")), ("cost", ("input", "output"))):
        if isinstance(out.get(key), dict):
            out[key] = {k: v for k, v in out[key].items() if k in kept}
    return out


def trimmed_modelsdev(md, table):
    wanted = {row["modelsdev"] for row in table["providers"] if row.get("modelsdev")}
    providers = []
    for p in md["providers"]:
        if p["id"] in wanted:
            head = {k: p[k] for k in MD_PROVIDER_KEYS if k in p}
            providers.append({**head, "models": [trimmed_model(m) for m in p["models"]]})
    missing = wanted - {p["id"] for p in providers}
    if missing:
        raise Fail(f"models.dev ids of the table are not in the facts: {sorted(missing)}")
    return {"source": md["source"], "providers": providers}


def trimmed_endpoints(ep):
    out = json.loads(json.dumps(ep))
    for p in out["providers"].values():
        for s in p["sources"]:
            s.pop("excerpt", None)
    return out


def dumps(value):
    return json.dumps(value, ensure_ascii=False)


def modelsdev_text(doc):
    """One provider head and one model per line, so that a fact update shows as a readable diff."""
    lines = ["{", f' "source": {dumps(doc["source"])},', ' "providers": [']
    for i, p in enumerate(doc["providers"]):
        head = {k: v for k, v in p.items() if k != "models"}
        lines.append("  {" + dumps(head)[1:-1] + ', "models": [')
        models = p["models"]
        lines += ["   " + dumps(m) + ("," if j < len(models) - 1 else "") for j, m in enumerate(models)]
        lines.append("  ]}" + ("," if i < len(doc["providers"]) - 1 else ""))
    lines += [" ]", "}"]
    return "\n".join(lines) + "\n"


def pretty_text(doc):
    return json.dumps(doc, ensure_ascii=False, indent=1) + "\n"


def write_trimmed(source_folder, table, target=PROJECT_FACTS):
    """Writes the trimmed copies of the fact files in `source_folder` to `target`."""
    source_folder, target = Path(source_folder), Path(target)
    texts = {
        MODELSDEV: modelsdev_text(trimmed_modelsdev(load_json(source_folder / MODELSDEV), table)),
        FREE_TIERS: pretty_text(load_json(source_folder / FREE_TIERS)),
        ENDPOINTS: pretty_text(trimmed_endpoints(load_json(source_folder / ENDPOINTS))),
    }
    target.mkdir(parents=True, exist_ok=True)
    for name, text in texts.items():
        (target / name).write_text(text, encoding="utf-8")
