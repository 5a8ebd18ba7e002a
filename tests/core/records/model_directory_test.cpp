// Tests of reading the model directory: documents without a model list, which offers are kept (free first),
// entry fields and their fallbacks, quality order, and the built-in document.
#include "core/records/model_directory.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/core/builtin_document.hpp"

namespace qn {
namespace {

using nlohmann::json;

// Builds small JSON documents, runs them through parse_model_directory and checks which models and
// offers come back, in what order and with which fallback values. The tests change one aspect at a
// time on top of a helper that makes an otherwise acceptable model, and they compare the order of
// results by id. The last test applies the same ordering rules to the built-in document instead of
// handmade data.
std::vector<std::string> ids(const std::vector<ModelEntry>& entries) {
    std::vector<std::string> out;
    for (const ModelEntry& e : entries) {
        out.push_back(e.id);
    }
    return out;
}

// The default offer is a free one because a model without a kept offer is dropped; tests about
// other fields can then leave offers out. Quality is taken as json, so that null or a string can
// be passed too.
json model(std::string id, json quality,
           json offers = json::array({{{"provider", "p"}, {"model", "m"}, {"access", "free"}}})) {
    return {{"id", std::move(id)}, {"quality", std::move(quality)}, {"offers", std::move(offers)}};
}

// A missing or mistyped list gives an empty result, not an error, and so does a list whose
// elements are not objects.
TEST(ModelDirectory, DocumentsWithoutAModelListGiveNothing) {
    for (const json& doc : {json::object(), json{{"models", json::object()}}, json{{"models", "x"}},
                            json::array(), json(nullptr), json{{"models", json::array({1, "x", nullptr})}}}) {
        EXPECT_TRUE(parse_model_directory(doc).empty()) << doc.dump();
    }
}

// Only the exact strings "free" and "quota" count, so "Free" is dropped, as are offers with a
// missing provider, a missing access or a numeric model. An unknown key such as price does no
// harm. Within each group the document order stays: b, e, then a, h.
TEST(ModelDirectory, OnlyFreeAndQuotaOffersAreKeptFreeFirst) {
    const json doc = {
        {"models",
         json::array({
             model("quota-then-free", 1,
                   json::array({
                       {{"provider", "a"}, {"model", "a/q1"}, {"access", "quota"}},
                       {{"provider", "b"}, {"model", "b/f1"}, {"access", "free"}},
                       {{"provider", "c"}, {"model", "c/p"}, {"access", "paid"}},
                       {{"provider", "d"}, {"model", "d/F"}, {"access", "Free"}},
                       {{"provider", "e"}, {"model", "e/f2"}, {"access", "free"}, {"price", nullptr}},
                       {{"provider", "f"}, {"model", 7}, {"access", "free"}},
                       {{"model", "g/x"}, {"access", "free"}},
                       {{"provider", "h"}, {"model", "h/q2"}, {"access", "quota"}},
                       {{"provider", "i"}, {"model", "i/x"}},
                       "free",
                   })),
             model("paid-only", 5, json::array({{{"provider", "a"}, {"model", "x"}, {"access", "paid"}}})),
             json{{"id", "no-offers"}, {"quality", 5}},
             model("offers-not-a-list", 5, json::object()),
         })}};
    const std::vector<ModelEntry> entries = parse_model_directory(doc);
    // The other three models have the higher quality 5 but no kept offer, so they are left out.
    // The assertion also guards the access to entries[0].
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].offers,
              (std::vector<Offer>{
                  {"b", "b/f1", true}, {"e", "e/f2", true}, {"a", "a/q1", false}, {"h", "h/q2", false}}));
}

TEST(ModelDirectory, EntryFieldsAndTheirFallbacks) {
    const json doc = {{"models", json::array({
                                     model("named", 7),
                                     model("unnamed", "9"),
                                     model(("null-name"), nullptr),
                                     model("images", 1.5),
                                 })}};
    // The indexes below are positions in the document, not in the sorted result: index 2 is
    // "null-name", which comes back last.
    json raw = doc;
    raw["models"][0]["name"] = "Named Model";
    raw["models"][0]["tools"] = true;
    // A braced list of two plain strings becomes a JSON array here; it would become an object only
    // if its elements were key and value pairs.
    raw["models"][0]["input_modalities"] = {"text", "image"};
    raw["models"][2]["name"] = nullptr;
    raw["models"][2]["tools"] = nullptr;
    raw["models"][2]["input_modalities"] = {"text", "Image"};
    raw["models"][3]["tools"] = "true";
    raw["models"][3]["input_modalities"] = "image";
    // With quality 100 this model would sort first if it were kept, so the id check below also
    // shows that a numeric id drops it.
    json numeric_id = model("x", 100);
    numeric_id["id"] = 42;
    raw["models"].push_back(numeric_id);

    const std::vector<ModelEntry> entries = parse_model_directory(raw);
    // Qualities 7 and 1.5 lead; the string "9" and null both count as 0 and keep their document
    // order.
    ASSERT_EQ(ids(entries), (std::vector<std::string>{"named", "images", "unnamed", "null-name"}));
    EXPECT_EQ(entries[0].name, "Named Model");
    EXPECT_EQ(entries[0].quality, 7.0);
    EXPECT_TRUE(entries[0].tools);
    EXPECT_TRUE(entries[0].image);
    EXPECT_EQ(entries[1].quality, 1.5);
    EXPECT_FALSE(entries[1].tools);
    EXPECT_FALSE(entries[1].image);
    EXPECT_EQ(entries[2].name, "unnamed");
    EXPECT_EQ(entries[2].quality, 0.0);
    EXPECT_EQ(entries[3].name, "null-name");
    EXPECT_FALSE(entries[3].tools);
    EXPECT_FALSE(entries[3].image);
}

// The null quality counts as 0 and so lands between 5 and -1. The three fives must keep their
// order, which calls for a stable sort, and 5.0 equals 5.
TEST(ModelDirectory, HighestQualityFirstAndEqualQualitiesInDocumentOrder) {
    const json doc = {
        {"models", json::array({model("five-a", 5), model("nine", 9), model("five-b", 5.0),
                                model("none", nullptr), model("negative", -1), model("five-c", 5)})}};
    EXPECT_EQ(ids(parse_model_directory(doc)),
              (std::vector<std::string>{"nine", "five-a", "five-b", "five-c", "none", "negative"}));
}

TEST(ModelDirectory, BuiltInDocumentKeepsEveryModelInQualityOrder) {
    const json doc = json::parse(test::builtin_document_text("models.json"));
    const std::vector<ModelEntry> entries = parse_model_directory(doc);
    // Every model of the built-in document has a free or quota offer.
    EXPECT_EQ(entries.size(), doc.at("models").size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Checked separately because is_partitioned is also true for an empty range.
        ASSERT_FALSE(entries[i].offers.empty()) << entries[i].id;
        EXPECT_TRUE(std::is_partitioned(entries[i].offers.begin(), entries[i].offers.end(),
                                        [](const Offer& o) { return o.free; }))
            << entries[i].id;
        if (i > 0) {
            // Comparing each neighbouring pair is enough to show that the whole list never rises
            // in quality.
            EXPECT_GE(entries[i - 1].quality, entries[i].quality);
        }
    }
}

}  // namespace
}  // namespace qn
