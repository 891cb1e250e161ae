#pragma once
// A key-value store that lives only in memory: for tests, and the fallback when no file
// can be kept.

#include <map>

#include "engine/store/KeyValueStore.h"

namespace engine {

class MemoryStore : public KeyValueStore {
public:
    // The stored value, or nothing when the key was never written.
    std::optional<StoredValue> read(std::string_view key) override;
    // How many keys have been written (tests).
    size_t size() const { return values_.size(); }

protected:
    void write(std::string_view key, const StoredValue& value) override;

private:
    std::map<std::string, StoredValue, std::less<>> values_;
};

}  // namespace engine
