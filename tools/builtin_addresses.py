"""The API and sign-up addresses of a catalog entry, chosen from the facts.

Each address of the provider endpoints carries a confidence. Official and peer values (the provider's own
documentation, SDK or repository; a maintained gateway or SDK table) are used as they are, and so is the
models.dev address. A secondary value (a third-party guide) or a derived one (joined from a documented base
and path) is used only when nothing better is known, and then the entry names it as a doubt: the provider
stays "unconfirmed" and its summary says which address is in doubt.

Templates: an account-id placeholder in the path becomes ACCOUNT_ID, which the user replaces when adding
the key (the address stays on the provider's host, so the base-address check accepts the edit). A placeholder
in the host name (a region) cannot work that way: the filled-in host would lie outside the template's domain,
so such an address is not used. The Anthropic-style address is copied into accounts as it stands, so it may
hold no placeholder at all."""

import re
import urllib.parse

from builtin_facts import ep_ref, md_ref

DOUBTFUL = ("secondary", "derived")
ACCOUNT_ID = "ACCOUNT_ID"
ACCOUNT_ID_PLACEHOLDER = re.compile(r"\$\{[A-Z_]*ACCOUNT_ID\}|\{account_id\}")
ANTHROPIC_SDK = "@ai-sdk/anthropic"

OPENAI_FIELD = "openai_base_url"
ANTHROPIC_FIELD = "anthropic_base_url"
SIGNUP_FIELD = "signup_url"

# How the summary names a value in doubt, and why.
VALUE_WORDS = {OPENAI_FIELD: "接口地址", ANTHROPIC_FIELD: "Claude 接口地址", SIGNUP_FIELD: "注册地址"}
DOUBT_WORDS = {"secondary": "只见于第三方资料", "derived": "由公开资料推得"}


class Address:
    """One address with the source text that names its fact and its confidence."""

    def __init__(self, url, source, confidence):
        self.url, self.source, self.confidence = url, source, confidence

    @property
    def doubtful(self):
        return self.confidence in DOUBTFUL


def has_placeholder(url):
    return any(c in url for c in "{}$")


def catalog_address(url, account_id_allowed):
    """The address as the catalog writes it, or None when it cannot serve as one (see the module text)."""
    if account_id_allowed:
        url = ACCOUNT_ID_PLACEHOLDER.sub(ACCOUNT_ID, url)
    if "{" in url or "}" in url or "$" in url:
        return None
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "https" or not parts.hostname or ACCOUNT_ID.lower() in parts.hostname:
        return None
    return url


def same_address(a, b):
    return a.rstrip("/") == b.rstrip("/")


def endpoint_source(pid, ep, field):
    confidence = ep["confidence"][field]
    refs = [s["ref"] for s in ep["sources"] if field in s.get("supports", []) and not s.get("kind")]
    why = [ep["derived"][field]] if confidence == "derived" and field in ep.get("derived", {}) else []
    return f"{ep_ref(pid, field)} ({confidence}: {'; '.join(why + refs)})"


def endpoint_address(pid, ep, field, account_id_allowed):
    """The endpoint fact's value of `field` as an Address, or None (no value, or not usable as an address)."""
    if not ep or not ep.get(field):
        return None
    url = catalog_address(ep[field], account_id_allowed)
    if url is None:
        return None
    return Address(url, endpoint_source(pid, ep, field), ep["confidence"][field])


def modelsdev_addresses(mdp):
    """The OpenAI-style and Anthropic-style addresses models.dev gives (either may be None). An entry made
    for the Anthropic SDK gives its base ending in /v1, to which requests append /v1/messages."""
    if not mdp or not mdp.get("api"):
        return None, None
    anthropic_sdk = mdp.get("npm") == ANTHROPIC_SDK
    url = catalog_address(mdp["api"], account_id_allowed=not anthropic_sdk)
    if url is None:
        return None, None
    if anthropic_sdk:
        plain = re.sub(r"/v1/?$", "", url)
        return None, Address(plain, md_ref(mdp["id"], "api") + " (Anthropic SDK base without /v1)", "peer")
    return Address(url, md_ref(mdp["id"], "api"), "peer"), None


def pick(endpoint, modelsdev):
    """The first usable of: an official or peer endpoint value, the models.dev value, a doubtful endpoint
    value. An endpoint value that models.dev repeats names both."""
    if endpoint and not endpoint.doubtful:
        if modelsdev and same_address(modelsdev.url, endpoint.url):
            return Address(endpoint.url, f"{endpoint.source}; {modelsdev.source}", endpoint.confidence)
        return endpoint
    return modelsdev or endpoint


def host_template(pid, ep, mdp):
    """The source of an OpenAI-style address the facts give only as a template with a placeholder in its
    host, or None."""
    def unusable_template(url):
        return bool(url) and has_placeholder(url) and catalog_address(url, account_id_allowed=True) is None
    if ep and unusable_template(ep.get(OPENAI_FIELD)):
        return endpoint_source(pid, ep, OPENAI_FIELD)
    if mdp and unusable_template(mdp.get("api")):
        return md_ref(mdp["id"], "api")
    return None


class ApiChoice:
    """The Api record a provider gets (None when the facts give no OpenAI-style address it can use), the
    sources of its addresses, the addresses in doubt, and why there is no record."""

    def __init__(self, pid, mdp, ep):
        md_openai, md_anthropic = modelsdev_addresses(mdp)
        ep_openai = endpoint_address(pid, ep, OPENAI_FIELD, account_id_allowed=True)
        ep_anthropic = endpoint_address(pid, ep, ANTHROPIC_FIELD, account_id_allowed=False)
        openai, anthropic = pick(ep_openai, md_openai), pick(ep_anthropic, md_anthropic)
        self.sources, self.doubts, self.api = {}, [], None
        self.only_anthropic = self.only_template = False
        if openai is None:
            # The summary says why there is no address; its source is the fact that tells.
            template = host_template(pid, ep, mdp)
            if anthropic:
                self.only_anthropic, self.sources["summary"] = True, anthropic.source
            elif template:
                self.only_template, self.sources["summary"] = True, template
            return
        self.sources["api.base_url"] = openai.source
        self.note_doubt(OPENAI_FIELD, openai)
        if anthropic:
            self.sources["api.anthropic_base_url"] = anthropic.source
            self.note_doubt(ANTHROPIC_FIELD, anthropic)
        self.api = {"protocol": ["openai", "anthropic"] if anthropic else ["openai"], "base_url": openai.url,
                    "anthropic_base_url": anthropic.url if anthropic else None, "free_models": [],
                    "free_model_rule": None}

    def note_doubt(self, field, address):
        if address.doubtful:
            self.doubts.append((field, address.confidence))


def signup_address(pid, ep, homepage, homepage_source):
    """The sign-up page: the endpoint fact's, else the homepage (possibly empty). Returns the address, its
    source (None for an empty address) and the doubt it brings, if any."""
    address = endpoint_address(pid, ep, SIGNUP_FIELD, account_id_allowed=False)
    if address is None:
        return homepage, (homepage_source if homepage else None), None
    return address.url, address.source, ((SIGNUP_FIELD, address.confidence) if address.doubtful else None)


def doubt_text(doubts):
    """The summary's sentence on the values in doubt, or an empty text."""
    parts = [f"{VALUE_WORDS[field]}{DOUBT_WORDS[confidence]}" for field, confidence in doubts]
    return ("；".join(parts) + "，待核实。") if parts else ""
