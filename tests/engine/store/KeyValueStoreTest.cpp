// Reads, writes, type conversions and trace events, the same on both stores.

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "engine/core/Trace.h"
#include "engine/store/MemoryStore.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace engine {
namespace {

using engine::testing::TempDir;

struct MemoryFactory {
    std::unique_ptr<KeyValueStore> make() { return std::make_unique<MemoryStore>(); }
};

// The folder belongs to the factory and is deleted with it, so the factory has to outlive the
// store it makes.
struct SqliteFactory {
    TempDir dir;
    std::unique_ptr<KeyValueStore> make() { return std::make_unique<SqliteStore>(dir.path()); }
};

template <typename Factory>
class StoreTest : public ::testing::Test {
protected:
    // Declared before the store because the store's initialiser calls it, and destroyed after it,
    // which closes the database before its folder is removed.
    Factory factory_;
    std::unique_ptr<KeyValueStore> store_ = factory_.make();
};

using Stores = ::testing::Types<MemoryFactory, SqliteFactory>;
// Runs every typed test once for each factory, so both stores are held to the same results.
TYPED_TEST_SUITE(StoreTest, Stores);

// Picks the public setter that matches the type held. A variant holds one alternative at a time,
// so just one of the three branches runs.
void set(KeyValueStore& store, std::string_view key, const StoredValue& value) {
    if (auto* b = std::get_if<bool>(&value)) store.setBool(key, *b);
    if (auto* i = std::get_if<int32_t>(&value)) store.setInt(key, *i);
    if (auto* s = std::get_if<std::string>(&value)) store.setString(key, *s);
}

TYPED_TEST(StoreTest, AbsentKeysGiveTheDefaults) {
    KeyValueStore& store = *this->store_;
    // A plain read can tell an absent key from a stored zero or empty text; the typed getters
    // cannot, as they answer with false, 0 or "" unless given another fallback.
    EXPECT_FALSE(store.read("kCollectedCoins"));
    EXPECT_FALSE(store.getBool("isOnMain"));
    EXPECT_EQ(store.getInt("kCollectedCoins"), 0);
    EXPECT_EQ(store.getString("adImagePath"), "");
    EXPECT_TRUE(store.getBool("isOnMain", true));
    EXPECT_EQ(store.getInt("useCase", 2), 2);
    EXPECT_EQ(store.getString("adImagePath", "NULL"), "NULL");
}

TYPED_TEST(StoreTest, ValuesReadBackAsWritten) {
    // Covers the ends of the int range, text with quotes and a line break, and a long value. The
    // string with a nul inside is given its length of 10, because a plain literal would be cut at
    // the nul.
    const std::vector<StoredValue> values = {
        true, false, int32_t{0}, int32_t{-1}, int32_t{20}, int32_t{INT32_MAX}, int32_t{INT32_MIN},
        std::string(), std::string("NULL"), std::string("caf\xc3\xa9 \"quoted\"\n"),
        std::string("nul\0inside", 10), std::string(100000, 'x'),
    };
    KeyValueStore& store = *this->store_;
    // All values are written before the first is read, so a write that disturbed a neighbouring
    // key would be noticed.
    for (size_t i = 0; i < values.size(); ++i) set(store, "key" + std::to_string(i), values[i]);
    set(store, "", std::string("empty key"));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.read("key" + std::to_string(i)), values[i]);
    }
    EXPECT_EQ(store.getString(""), "empty key");
}

TYPED_TEST(StoreTest, ReadsOfAnotherTypeConvertOrGiveTheDefault) {
    struct Case {
        StoredValue written;
        std::optional<bool> asBool;  // nothing: the read gives its fallback
        std::optional<int32_t> asInt;
        std::optional<std::string> asString;
    };
    // Numbers and booleans convert both ways, with any nonzero number, even -3, reading as true.
    // Text is not parsed: "1" and "true" give the fallback for both other types, and no number or
    // boolean reads as text.
    const Case cases[] = {
        {true, true, 1, std::nullopt},
        {false, false, 0, std::nullopt},
        {int32_t{5}, true, 5, std::nullopt},
        {int32_t{-3}, true, -3, std::nullopt},
        {int32_t{0}, false, 0, std::nullopt},
        {std::string("1"), std::nullopt, std::nullopt, "1"},
        {std::string("true"), std::nullopt, std::nullopt, "true"},
        {std::string(), std::nullopt, std::nullopt, ""},
    };
    KeyValueStore& store = *this->store_;
    for (const Case& c : cases) {
        SCOPED_TRACE(storedValueJson(c.written));
        set(store, "k", c.written);
        // Trying both fallbacks separates a converted value from a default that happens to equal
        // it. The 77 and "fb" below serve the same end, as no case stores them.
        for (bool fallback : {false, true}) EXPECT_EQ(store.getBool("k", fallback), c.asBool.value_or(fallback));
        EXPECT_EQ(store.getInt("k", 77), c.asInt.value_or(77));
        EXPECT_EQ(store.getString("k", "fb"), c.asString.value_or("fb"));
    }
}

TYPED_TEST(StoreTest, OverwriteReplacesValueAndType) {
    KeyValueStore& store = *this->store_;
    store.setInt("v", 42);
    store.setString("v", "forty-two");
    EXPECT_EQ(store.read("v"), StoredValue(std::string("forty-two")));
    // The fallback of -1 shows that the earlier 42 is gone and not still readable under its old
    // type.
    EXPECT_EQ(store.getInt("v", -1), -1);
    store.setBool("v", true);
    EXPECT_EQ(store.read("v"), StoredValue(true));
    EXPECT_EQ(store.getString("v", "fb"), "fb");
    store.setInt("v", 0);
    EXPECT_EQ(store.read("v"), StoredValue(int32_t{0}));
    // A stored 0 is a real value and reads as false; the fallback of true applies only when there
    // is nothing to convert.
    EXPECT_FALSE(store.getBool("v", true));
}

class KvSetTraceTest : public ::testing::Test {
protected:
    void SetUp() override { trace_.startCapture(); }
    Trace trace_;
};

// Checks, from inside the write, that the event was already in the trace.
class TraceOrderStore : public MemoryStore {
public:
    // Gains one entry for each write: the number of kv_set events captured by then, with the
    // write's own event included if it was traced first.
    std::vector<size_t> eventsSeenAtWrite;

protected:
    // The setters reach storage through this hook, so counting before handing on to the base class
    // catches the moment just ahead of storing.
    void write(std::string_view key, const StoredValue& value) override {
        eventsSeenAtWrite.push_back(trace()->capturedOfKind("kv_set").size());
        MemoryStore::write(key, value);
    }
};

TEST_F(KvSetTraceTest, EverySetEmitsKvSetBeforeStoring) {
    TraceOrderStore store;
    store.setTrace(&trace_);
    store.setBool("soundState", true);
    store.setBool("scaleY", false);
    store.setInt("kCollectedCoins", 25);
    store.setInt("adData", -50);
    store.setString("adImagePath", "NULL");
    store.setString("say \"hi\"", "line\nbreak\\");
    store.setInt("kCollectedCoins", 30);  // a repeated write is traced again
    // The raw strings hold the JSON as it is emitted, with its backslashes visible. The time stays
    // 0 because no engine is running to move this trace's clock.
    const std::vector<std::string> expected = {
        R"({"t":0,"ev":"kv_set","key":"soundState","value":true})",
        R"({"t":0,"ev":"kv_set","key":"scaleY","value":false})",
        R"({"t":0,"ev":"kv_set","key":"kCollectedCoins","value":25})",
        R"({"t":0,"ev":"kv_set","key":"adData","value":-50})",
        R"({"t":0,"ev":"kv_set","key":"adImagePath","value":"NULL"})",
        R"({"t":0,"ev":"kv_set","key":"say \"hi\"","value":"line\nbreak\\"})",
        R"({"t":0,"ev":"kv_set","key":"kCollectedCoins","value":30})",
    };
    EXPECT_EQ(trace_.capturedOfKind("kv_set"), expected);
    // Tracing after storing would give 0 to 6 instead, with each write seeing only the events of
    // those before it.
    EXPECT_EQ(store.eventsSeenAtWrite, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(KvSetTraceTest, ReadsEmitNothing) {
    MemoryStore store;
    store.setTrace(&trace_);
    store.getBool("a");
    store.getInt("b");
    store.getString("c");
    // Looks at events of every kind, not just kv_set, so a read may not leave any trace at all.
    EXPECT_TRUE(trace_.captured().empty());
}

TEST(StoredValueJson, WritesEachTypeAsJson) {
    const std::pair<std::optional<StoredValue>, std::string> cases[] = {
        {std::nullopt, "null"},
        {true, "true"},
        {false, "false"},
        {int32_t{0}, "0"},
        {int32_t{INT32_MIN}, "-2147483648"},
        {std::string("NULL"), "\"NULL\""},
        {std::string("tab\there \"q\""), "\"tab\\there \\\"q\\\"\""},
        {std::string("\x01"), "\"\\u0001\""},
    };
    for (const auto& [value, json] : cases) EXPECT_EQ(storedValueJson(value), json);
}

}  // namespace
}  // namespace engine
