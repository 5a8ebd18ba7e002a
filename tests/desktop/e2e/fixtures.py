"""Documents the end-to-end tests put in the data folder before the program starts."""

import copy
import json
import os
import shutil

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

# The program's folder under XDG_DATA_HOME.
DATA_FOLDER_NAME = "app.rariruzadidav.quotadesk"
# The service attribute of the program's entries in the keyring.
SERVICE = "quenlor-zodidi"

PROVIDER_ID = "loopback-fake"
PROVIDER_NAME = "Loopback Fake"


def builtin(name):
    with open(os.path.join(REPO, "data", name)) as f:
        return json.load(f)


def fake_provider(base_url, template):
    """A catalog entry for the fake upstream, shaped like an entry of the built-in catalog."""
    provider = copy.deepcopy(template)
    provider.update({
        "id": PROVIDER_ID, "name": PROVIDER_NAME, "name_zh": None, "homepage": "", "region": "global",
        "api_usable": True, "status": "verified", "summary": "A provider on a loopback port.",
        "quotas": [], "terms": [], "tags": [], "sources": {},
    })
    provider["api"] = dict(template["api"], protocol=["openai"], base_url=base_url, anthropic_base_url=None,
                           free_models=[], free_model_rule=None)
    provider["onboarding"] = dict(template["onboarding"], level="L1", key_page=None, key_pattern=None,
                                  quota_api=None, quota_headers=[], oauth=None)
    provider["signup"] = dict(template["signup"], url="", requires=[], regions_blocked=[], notes=None)
    return provider


def seed_builtin_documents(data_folder):
    """Copies of the built-in catalog and model directory, fresh enough that the program uses them as they
    are instead of downloading newer ones (a download would leave loopback)."""
    os.makedirs(data_folder, mode=0o700, exist_ok=True)
    for name in ("catalog.json", "models.json"):
        shutil.copyfile(os.path.join(REPO, "data", name), os.path.join(data_folder, name))


def write_documents(data_folder, base_url, settings=None):
    """The built-in documents, the catalog with the fake provider added; optionally the settings."""
    seed_builtin_documents(data_folder)
    catalog = builtin("catalog.json")
    template = next(p for p in catalog["providers"] if p.get("api_usable") and p.get("api"))
    catalog["providers"].append(fake_provider(base_url, template))
    catalog["count"] = len(catalog["providers"])
    with open(os.path.join(data_folder, "catalog.json"), "w") as f:
        json.dump(catalog, f, ensure_ascii=False)
    if settings is not None:
        with open(os.path.join(data_folder, "settings.json"), "w") as f:
            json.dump(settings, f)


def directory_model():
    """A model of the built-in directory as the square titles it, and the name a provider lists it by."""
    models = builtin("models.json")["models"]
    model = next(m for m in models if m.get("key") and m["key"] == m["name"] and m.get("vendor"))
    return f"{model['vendor']} / {model['name']}", model["key"]
