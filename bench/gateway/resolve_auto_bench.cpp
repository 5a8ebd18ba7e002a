// Cost of model resolution over a large directory: "auto" (every entry, every serving account), "auto" with
// the tools need, a plain name found at the end of the directory, an account-qualified name, and the
// routed-models view over the same state.
// Usage: resolve_auto_bench [models=800] [accounts=50] [providers=20] [listed=150]
// (`listed`: the length of the fetched model list that every other account carries)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/gateway/gateway_state.hpp"
#include "core/gateway/model_resolution.hpp"
#include "core/gateway/routed_models.hpp"
#include "core/ledger/ledger.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median_us;
    double p99_us;
};

// There is no warm-up, so cold first runs land in the tail. With 200 runs p99 is sorted index 198,
// which leaves out just the slowest sample; with 2000 it is index 1980. `runs` must be at least 1.
Figures measure(int runs, const std::function<void()>& body) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

void report(const char* name, Figures f, std::size_t candidates) {
    std::printf("%-26s median %9.1f us   p99 %9.1f us   %zu candidates\n", name, f.median_us, f.p99_us,
                candidates);
}

// Used for both the directory's offers and the accounts' provider ids, which is what lets the two
// match.
std::string provider_name(int p) {
    return "provider-" + std::to_string(p);
}
// upstream_model(5, 2) gives "vendor-5/model-5-instruct-p2:free". Offers and fetched lists both
// build names here, so they share one form.
std::string upstream_model(int model, int provider) {
    return "vendor-" + std::to_string(model % 37) + "/model-" + std::to_string(model) + "-instruct-p" +
           std::to_string(provider) + ":free";
}

// Each model offered by three providers; half the entries support tools.
std::vector<qn::ModelEntry> directory(int models, int providers) {
    std::vector<qn::ModelEntry> entries;
    for (int m = 0; m < models; ++m) {
        qn::ModelEntry e;
        e.id = "vendor-" + std::to_string(m % 37) + "/model-" + std::to_string(m);
        e.name = "Model " + std::to_string(m);
        // Falls with the position: of 800 entries the first gets 800 and the last gets 1.
        e.quality = models - m;
        e.tools = m % 2 == 0;
        for (int k = 0; k < 3; ++k) {
            // Steps of 7 spread the offers: with 20 providers, model 0 goes to providers 0, 7 and
            // 14. The three are distinct only if `providers` divides neither 7 nor 14.
            const int p = (m + k * 7) % providers;
            e.offers.push_back({provider_name(p), upstream_model(m, p), k < 2});
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Accounts spread over the providers; every other one carries a fetched model list of `listed` names (a
// third of them in the directory), and all carry limits and quota headers, as real accounts do.
std::vector<qn::Account> accounts(int count, int providers, int models, int listed) {
    std::vector<qn::Account> list;
    for (int a = 0; a < count; ++a) {
        qn::Account account;
        const int p = a % providers;
        // The first account of a provider takes the bare provider name and later ones get a
        // number: with 20 providers, account 3 is "provider-3" and account 23 is "provider-3-2".
        account.id = provider_name(p) + (a < providers ? "" : "-" + std::to_string(a / providers + 1));
        account.provider_id = provider_name(p);
        account.label = "Provider " + std::to_string(p) + " account " + std::to_string(a);
        account.base_url = "https://api.provider-" + std::to_string(p) + ".example/v1";
        account.anthropic_base_url = "https://api.provider-" + std::to_string(p) + ".example/anthropic";
        account.quota_headers = {"x-ratelimit-remaining-requests", "x-ratelimit-remaining-tokens"};
        // Three daily request limits of 100, 200 and 300, so each account has several limits over
        // the same kind of window.
        for (int l = 0; l < 3; ++l) {
            account.limits.push_back(
                {qn::Unit::requests, 100.0 * (l + 1), 100.0 * (l + 1),
                 qn::Window{qn::Window::Calendar{qn::Period::day, 0, 0, "Asia/Shanghai"}},
                 "每日请求 " + std::to_string(l)});
        }
        // Even-numbered accounts keep an empty model list.
        if (a % 2 == 1) {
            for (int n = 0; n < listed; ++n) {
                // The account number shifts the start, so lists differ between accounts: account 1
                // names models 1, 10, 19 and so on, since only every third `n` uses `m`.
                const int m = (n * 3 + a) % models;
                account.models.push_back(n % 3 == 0 ? upstream_model(m, p)
                                                    : "unlisted/model-" + std::to_string(n));
            }
        }
        list.push_back(std::move(account));
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const int models = argc > 1 ? std::atoi(argv[1]) : 800;
    const int account_count = argc > 2 ? std::atoi(argv[2]) : 50;
    const int providers = argc > 3 ? std::atoi(argv[3]) : 20;
    const int listed = argc > 4 ? std::atoi(argv[4]) : 150;

    // Declared before the ledger and the state, so it is destroyed after both and the database's
    // folder outlasts them.
    const qn::test::TemporaryFolder folder;
    auto ledger = qn::ledger_open(folder.path() / "usage.db");
    if (!ledger) {
        std::fprintf(stderr, "ledger error: %s\n", ledger.error().c_str());
        return 1;
    }
    auto state = qn::new_gateway_state(accounts(account_count, providers, models, listed), "k", *ledger,
                                       std::make_shared<qn::test::MemoryKeyStore>())
                     .value();
    state->set_model_directory(directory(models, providers));
    std::printf("%d models x %d accounts over %d providers, model lists of %d names\n", models, account_count,
                providers, listed);

    std::size_t count = 0;
    // Builds the function to be timed. The arguments are copied into it because they end with this
    // call, while `state` and `count` belong to main. `name` is only a view, so the string behind
    // it must outlive the measurement.
    const auto resolve = [&](std::string_view name, qn::ApiStyle style, qn::RequestNeeds needs) {
        return [&, name, style, needs] {
            auto result = qn::resolve_model(*state, name, style, needs);
            // A failed resolution shows up as 0 candidates in the report and does not stop the
            // run.
            count = result ? (*result)->size() : 0;
        };
    };
    // The entry is called "Model 799" at the default size, so finding it with this spelling
    // depends on names matching regardless of case.
    const std::string last_name = "model " + std::to_string(models - 1);
    // "provider-3" is also the id of account 3, which exists only with at least four accounts and
    // four providers.
    const std::string qualified = provider_name(3) + "/some-model";

    // Measured in a statement of its own: `count` is set by the runs, and as arguments of a single
    // report call the two could be evaluated in either order.
    auto f = measure(200, resolve("auto", qn::ApiStyle::openai, {}));
    report("auto", f, count);
    // Only the even-numbered entries have `tools` set, so half of the directory can meet this
    // need.
    f = measure(200, resolve("auto", qn::ApiStyle::openai, {.tools = true}));
    report("auto, tools", f, count);
    f = measure(200, resolve("auto", qn::ApiStyle::anthropic, {}));
    report("auto, anthropic", f, count);
    f = measure(2000, resolve(last_name, qn::ApiStyle::openai, {}));
    report("plain name, last entry", f, count);
    f = measure(2000, resolve(qualified, qn::ApiStyle::openai, {}));
    report("account-qualified", f, count);
    // Here `count` is the size of the view, not a number of candidates for one request.
    f = measure(200, [&] { count = qn::routed_models(*state).size(); });
    report("routed_models view", f, count);
    return 0;
}
