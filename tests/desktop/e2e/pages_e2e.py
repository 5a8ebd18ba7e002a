#!/usr/bin/env python3
"""The pages in the real window against the real native side (run under with_keyring), driven as a user
would through WebKitWebDriver:

  1. with a catalog in the data folder whose fake provider points at a fake upstream listing a model of the
     built-in model directory, a key added through the providers page's dialog makes the model square show
     that model as served by the user's own account;
  2. "测试连接" on the accounts page shows that it is working while the upstream is slow, and more clicks
     meanwhile send no more tests;
  3. a request sent through the gateway shows up in the usage page's request log within one poll;
  4. a port that another program holds, applied on the integration page, shows the gateway stopped;
  5. driven by the keyboard, the model dialog gives the focus back to its card when Escape closes it, and
     "测试连接" has it back once its answer came;
  6. after a restart with the account's label made long and without a break, and a request of a model name
     of 3,000 characters in the ledger, the label wraps inside its row on the accounts page and its block on
     the usage page, the request log keeps its last column in sight, and no page scrolls sideways.

    pages_e2e.py <program>
"""

import json
import os
import socket
import sqlite3
import subprocess
import sys
import time

from desktop_harness import (ELEMENT, Desktop, Failure, check, free_port, http, nav_button, paths_under_keyring,
                             serve_gateway, wait_for)
from fake_upstream import FakeUpstream
from fixtures import PROVIDER_ID, PROVIDER_NAME, directory_model, write_documents

LOCAL_KEY = "qn-local-e2e-key-0123456789"
ACCOUNT_KEY = "sk-fake-upstream-pages-0123456789"
POLL_SECONDS = 4     # the usage page's poll
POLL_SLACK = 2       # rendering and a loaded machine
ENTER, ESCAPE = "\ue007", "\ue00c"  # WebDriver's codes of the keys


def add_key_through_providers_page(driver):
    driver.click(driver.wait_element("the providers page button", nav_button("供应商")))
    # Searching narrows the list to the one provider, so that no row moving under the pointer while the
    # page settles can take the click.
    search = driver.wait_element("the provider search", "//input[@type='search' and starts-with(@placeholder,'搜索供应商')]")
    driver.type_text(search, PROVIDER_NAME)
    row = f"//li[@data-provider='{PROVIDER_ID}']"
    wait_for("the list to show only the fake provider",
             lambda: len(driver.find_all("//li[@data-provider]")) == 1 and driver.find_all(row))
    driver.click(driver.wait_element("the fake provider's add button", f"{row}//button[normalize-space()='添加 Key']"))
    dialog = "//div[@role='dialog']"
    title = driver.text(driver.wait_element("the add-key dialog", f"{dialog}//h2"))
    check(PROVIDER_NAME in title, f"the add-key dialog is for another provider: {title!r}")
    driver.type_text(driver.wait_element("the key field", f"{dialog}//input[@type='password']"), ACCOUNT_KEY)
    driver.click(driver.wait_element("the save button", f"{dialog}//button[@type='submit' and normalize-space()='保存 Key']"))
    alert = f"{dialog}//*[@role='alert']"
    wait_for("the dialog to close or show an error", lambda: not driver.find_all(dialog) or driver.find_all(alert), 30)
    for shown in driver.find_all(alert):
        raise Failure(f"adding the key failed: {driver.text(shown)}")
    try:
        driver.wait_element("the provider marked as added", f"{row}//span[normalize-space()='已添加']")
    except Failure as failure:
        raise Failure(f"{failure}; the accounts are {driver.bridge('list_accounts')!r}") from None


def model_served_by_own_account(driver, title, listed):
    driver.click(driver.wait_element("the model square button", nav_button("模型广场")))
    search = driver.wait_element("the model search", "//input[@type='search' and @placeholder='搜索模型名称']")
    driver.type_text(search, listed)
    card = (f"//button[contains(@class,'model-card')]"
            f"[.//div[@class='model-title' and normalize-space()='{title}']]")
    driver.click(driver.wait_element(f"the card of {title}", card))
    opened = driver.text(driver.wait_element("the model dialog", "//div[@role='dialog']//h2"))
    check(opened == title.split(" / ")[-1], f"the click opened the dialog of {opened!r}, not of {title!r}")
    offer = (f"//div[@role='dialog']//li[contains(@class,'offer-row')]"
             f"[.//b[normalize-space()='{PROVIDER_NAME}']]")
    driver.wait_element(f"{PROVIDER_NAME} among the providers of {title}", offer)
    tags = [driver.text(t) for t in driver.find_all(f"{offer}//span[contains(@class,'tag')]")]
    check("你的账号可用" in tags, f"the offer of {PROVIDER_NAME} is tagged {tags}, not as the user's own account")
    driver.click(driver.wait_element("the dialog's close button", "//div[@role='dialog']//button[@aria-label='关闭']"))
    wait_for("the model dialog to close", lambda: not driver.find_all("//div[@role='dialog']"), 10)


def has_focus(driver, element):
    return driver.script("return document.activeElement === arguments[0];", {ELEMENT: element})


def keyboard_focus_returns(driver, title):
    """Keys typed into the page go through WebKit's own input path, as a keyboard's would."""
    card = (f"//button[contains(@class,'model-card')]"
            f"[.//div[@class='model-title' and normalize-space()='{title}']]")
    card_element = driver.wait_element(f"the card of {title}", card)
    driver.type_text(card_element, ENTER)
    close = driver.wait_element("the model dialog's close button", "//div[@role='dialog']//button[@aria-label='关闭']")
    driver.type_text(close, ESCAPE)
    wait_for("the model dialog to close", lambda: not driver.find_all("//div[@role='dialog']"), 10)
    check(has_focus(driver, card_element), "the model dialog left the focus elsewhere than on its card")

    driver.click(driver.wait_element("the accounts page button", nav_button("我的账号")))
    button = "//li[@data-account]//button[@aria-label='测试连接']"
    element = driver.wait_element("the test button", button)
    driver.type_text(element, ENTER)
    driver.wait_element("the test button ready again after its answer",
                        f"{button}[not(@aria-busy) and not(@disabled)]", 30)
    wait_for("the focus back on the test button", lambda: has_focus(driver, element), 5)


def test_connection_once(driver, upstream):
    driver.click(driver.wait_element("the accounts page button", nav_button("我的账号")))
    button = "//li[@data-account]//button[@aria-label='测试连接']"
    element = driver.wait_element("the test button", button)
    before = len(upstream.keys_seen("/models"))
    upstream.models_gate.clear()
    try:
        driver.click(element)
        driver.wait_element("the test button at work", f"{button}[@aria-busy='true' and @disabled]", 10)
        for _ in range(2):
            try:
                driver.click(element)
            except Failure:
                pass  # a disabled button may refuse the click outright
        time.sleep(0.5)
        sent = len(upstream.keys_seen("/models")) - before
        check(sent == 1, f"three clicks on 测试连接 sent {sent} tests")
    finally:
        upstream.models_gate.set()
    wait_for("the test's answer", lambda: driver.find_all("//*[@role='status']"), 30)
    driver.wait_element("the test button ready again", f"{button}[not(@aria-busy) and not(@disabled)]", 10)


def request_shows_in_log(driver, port, listed):
    driver.click(driver.wait_element("the usage page button", nav_button("用量")))
    driver.click(driver.wait_element("the request log tab",
                                     "//div[@role='tablist']//button[@role='tab' and contains(normalize-space(),'请求记录')]"))
    driver.wait_element("the request log", "//table[contains(@class,'request-log')]")
    row = f"//table[contains(@class,'request-log')]//tr[td[contains(@class,'mono') and normalize-space()='{listed}']]"
    check(not driver.find_all(row), "the log shows the request before it was sent")

    status, reply = http("POST", f"http://127.0.0.1:{port}/v1/chat/completions",
                         {"model": listed, "messages": [{"role": "user", "content": "ping"}]},
                         {"Authorization": f"Bearer {LOCAL_KEY}"}, timeout=30)
    check(status == 200, f"the request through the gateway answered {status}: {reply!r}")
    sent = time.monotonic()
    found = driver.wait_element("the request in the log", row, POLL_SECONDS + POLL_SLACK)
    elapsed = time.monotonic() - sent
    cells = driver.text(found)
    check(f"{PROVIDER_ID}" in cells, f"the logged request names no account of the fake provider: {cells!r}")
    return elapsed


def port_taken_shows_gateway_stopped(driver):
    """A port another program holds, applied on the integration page: the gateway stops, and the side bar
    and the page say so instead of showing the old address as running."""
    driver.click(driver.wait_element("the integration page button", nav_button("接入工具")))
    field = driver.wait_element("the port field", "//input[@id='qn-port']")
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        taken = holder.getsockname()[1]
        driver.type_text(field, "\ue003" * 5 + str(taken))  # five backspaces, then the port
        driver.click(driver.wait_element("the apply button", "//button[normalize-space()='应用']"))
        driver.wait_element("the side bar's stopped gateway",
                            "//div[@class='gateway-status']/span[normalize-space()='端口被占用']", 10)
        driver.wait_element("the page's notice of the port", f"//*[@role='alert' and contains(., '端口 {taken} 无法使用')]", 10)


def relabel_account(data_folder, label):
    """Gives the one account the label; returns its id."""
    path = os.path.join(data_folder, "accounts.json")
    with open(path) as f:
        accounts = json.load(f)
    check(len(accounts) == 1, f"the accounts file holds {len(accounts)} accounts")
    accounts[0]["label"] = label
    with open(path, "w") as f:
        json.dump(accounts, f, ensure_ascii=False)
    return accounts[0]["id"]


def log_request(data_folder, account_id, model):
    """A finished request of the account in the ledger, as of now, written while the program is closed."""
    db = sqlite3.connect(os.path.join(data_folder, "usage.db"))
    with db:
        db.execute("INSERT INTO usage(account_id, ts, model, status, prompt_tokens, completion_tokens) "
                   "VALUES (?, ?, ?, 200, 12, 34)", (account_id, int(time.time() * 1000), model))
    db.close()


def layout(driver, *selectors):
    """The left and right edges of the first element matching each selector, and the main area's scroll
    and client widths."""
    return driver.script(
        "const edges = Array.from(arguments, (s) => {"
        "  const box = document.querySelector(s).getBoundingClientRect(); return [box.left, box.right]; });"
        "const main = document.querySelector('main');"
        "return [edges, main.scrollWidth, main.clientWidth];", *selectors)


def long_names_wrap(driver, label, model):
    """A label without a break, as a provider's long name gives it, stays inside its row and its block; a
    model name without a break keeps the request log's columns in sight."""
    driver.click(driver.wait_element("the accounts page button", nav_button("我的账号")))
    driver.wait_element("the long label", f"//li[@data-account]//span[@class='account-label' and .='{label}']")
    [(_, label_right), (actions_left, _)], scroll, client = layout(
        driver, "li[data-account] .account-label", "li[data-account] .account-actions")
    check(label_right <= actions_left, f"the label reaches {label_right}, the row's buttons start at {actions_left}")
    check(scroll <= client, f"the accounts page scrolls sideways: {scroll} > {client}")
    driver.click(driver.wait_element("the usage page button", nav_button("用量")))
    driver.wait_element("the usage block", f"//section[contains(@class,'usage-block')]//span[.='{label}']")
    [(_, label_right), (_, block_right)], scroll, client = layout(
        driver, "section.usage-block .account-label", "section.usage-block")
    check(label_right <= block_right, f"the label reaches {label_right}, its block ends at {block_right}")
    check(scroll <= client, f"the usage page scrolls sideways: {scroll} > {client}")
    driver.click(driver.wait_element("the request log's tab", "//*[@role='tab' and normalize-space()='请求记录']"))
    driver.wait_element("the long model in the log", f"//table[@class='request-log']//td[starts-with(., '{model[:40]}')]")
    [(_, cell_right), (_, main_right)], scroll, client = layout(
        driver, ".request-log tbody tr:first-child td:last-child", "main")
    check(cell_right <= main_right, f"the log's last column ends at {cell_right}, the page at {main_right}")
    check(scroll <= client, f"the request log scrolls sideways: {scroll} > {client}")


def main():
    [program] = paths_under_keyring("pages_e2e", __doc__)
    title, listed = directory_model()
    port = free_port()
    with Desktop(program) as desktop, FakeUpstream([listed]) as upstream:
        try:
            write_documents(desktop.data_folder, upstream.base_url, {"port": port, "api_key": LOCAL_KEY})
            driver = desktop.open()
            port = serve_gateway(driver, port)
            add_key_through_providers_page(driver)
            check(f"Bearer {ACCOUNT_KEY}" in upstream.keys_seen("/models"), "adding the key did not list its models")
            test_connection_once(driver, upstream)
            model_served_by_own_account(driver, title, listed)
            keyboard_focus_returns(driver, title)
            elapsed = request_shows_in_log(driver, port, listed)
            port_taken_shows_gateway_stopped(driver)
            desktop.close()
            long_label, long_model = "Provider" + "W" * 160, "m" + "W" * 3000
            log_request(desktop.data_folder, relabel_account(desktop.data_folder, long_label), long_model)
            long_names_wrap(desktop.open(), long_label, long_model)
            desktop.check_stayed_on_loopback()
        except (Failure, OSError, KeyError, subprocess.SubprocessError) as failure:
            print(f"pages_e2e: {type(failure).__name__}: {failure}", file=sys.stderr)
            sys.stderr.write(desktop.driver_log())
            return 1
    print(f"pages_e2e: key added on the providers page, model served by the account, request logged after {elapsed:.1f} s,"
          " the focus kept by the keyboard, a taken port shown as such, long names wrapped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
