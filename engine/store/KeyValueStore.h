#pragma once
// The persistent key-value store: booleans, 32-bit integers and strings under string keys.
// Reads name a default (absent: false, 0, empty). Every write is durable when it returns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

using StoredValue = std::variant<bool, int32_t, std::string>;

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    bool getBool(std::string_view key, bool fallback = false);
    int32_t getInt(std::string_view key, int32_t fallback = 0);
    std::string getString(std::string_view key, std::string_view fallback = {});

    // Each write emits a kv_set trace event, then stores the value.
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);

    // The stored value as it is, or nothing when the key was never written.
    virtual std::optional<StoredValue> read(std::string_view key) = 0;

protected:
    virtual void write(std::string_view key, const StoredValue& value) = 0;
};

// JSON text of a stored value for the trace ("null" for nothing).
std::string storedValueJson(const std::optional<StoredValue>& value);

}  // namespace engine
