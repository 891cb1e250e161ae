/*
 * Keeps values in an ordered map; reads return copies.
 */
#include "engine/store/MemoryStore.h"

namespace engine {

std::optional<StoredValue> MemoryStore::read(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryStore::write(std::string_view key, const StoredValue& value) {
    // std::less<> allows lookup by view; only a new key allocates a string.
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
}

}  // namespace engine
