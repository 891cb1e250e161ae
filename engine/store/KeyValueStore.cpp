/*
 * Implements the typed getters and setters on top of the virtual read and write that a concrete
 * store supplies. Getters fetch the value once and convert it or fall back; setters wrap it in a
 * StoredValue and go through traceAndWrite, so they are all traced alike.
 */
#include "engine/store/KeyValueStore.h"

#include "engine/core/Trace.h"

namespace engine {

bool KeyValueStore::getBool(std::string_view key, bool fallback) {
    std::optional<StoredValue> value = read(key);
    if (!value) return fallback;
    // get_if returns null for another type instead of throwing, so the alternatives can be tried
    // in turn.
    if (const bool* b = std::get_if<bool>(&*value)) return *b;
    if (const int32_t* i = std::get_if<int32_t>(&*value)) return *i != 0;
    return fallback;
}

int32_t KeyValueStore::getInt(std::string_view key, int32_t fallback) {
    std::optional<StoredValue> value = read(key);
    if (!value) return fallback;
    if (const int32_t* i = std::get_if<int32_t>(&*value)) return *i;
    if (const bool* b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
    return fallback;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view fallback) {
    std::optional<StoredValue> value = read(key);
    if (value) {
        // Moves the text out of the local copy, not out of the store.
        if (std::string* s = std::get_if<std::string>(&*value)) return std::move(*s);
    }
    return std::string(fallback);
}

void KeyValueStore::setBool(std::string_view key, bool value) {
    // Naming the alternative fixes the stored type, whatever the variant's converting constructor
    // would choose.
    traceAndWrite(key, StoredValue(std::in_place_type<bool>, value));
}

void KeyValueStore::setInt(std::string_view key, int32_t value) {
    traceAndWrite(key, StoredValue(std::in_place_type<int32_t>, value));
}

void KeyValueStore::setString(std::string_view key, std::string_view value) {
    traceAndWrite(key, StoredValue(std::in_place_type<std::string>, value));
}

void KeyValueStore::traceAndWrite(std::string_view key, const StoredValue& value) {
    // The event is built only when someone listens, so a write costs no formatting otherwise.
    if (tracing()) {
        // Emitted before the write, so the event precedes the store's own work.
        emitTrace(TraceEvent("kv_set").str("key", key).raw("value", storedValueJson(value)));
    }
    write(key, value);
}

std::string storedValueJson(const std::optional<StoredValue>& value) {
    if (!value) return "null";
    if (const bool* b = std::get_if<bool>(&*value)) return *b ? "true" : "false";
    if (const int32_t* i = std::get_if<int32_t>(&*value)) return std::to_string(*i);
    // Only the string alternative is left here, so std::get cannot throw.
    std::string out;
    appendJsonString(out, std::get<std::string>(*value));
    return out;
}

}  // namespace engine
