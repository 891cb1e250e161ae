#pragma once
// The persistent key-value store: booleans, 32-bit integers and strings under string keys.
// Reads name a default (absent: false, 0, empty). A write is seen by every later read at once.
// A store that keeps a file hands each write to the operating system before it returns, so a
// process killed at any moment after loses nothing; a write the file cannot take (a full disk,
// read-only storage, an I/O error) is kept in memory and written again later. `pause` makes
// everything written so far safe from a power cut as well.
//
// Each value is stored with its type. A read of another type than the one written:
//   - bool <-> int convert numerically: an int reads as bool true when it is nonzero, a bool
//     reads as int 1 or 0;
//   - a string read as bool or int, and a bool or int read as string, give the read's default.
// Keys are compared byte for byte; the empty key is a key like any other.
// All calls belong to one thread (the main thread); a store may do its own work on threads of
// its own behind them (the SQLite store folds its log back on a worker).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/Trace.h"

namespace engine {

using StoredValue = std::variant<bool, int32_t, std::string>;

class KeyValueStore : public Traced {
public:
    virtual ~KeyValueStore() = default;

    // The value under `key` as a bool (see the conversions above), or `fallback`.
    bool getBool(std::string_view key, bool fallback = false);
    // The value under `key` as an int (see the conversions above), or `fallback`.
    int32_t getInt(std::string_view key, int32_t fallback = 0);
    // The string under `key`, or `fallback` when absent or written with another type.
    std::string getString(std::string_view key, std::string_view fallback = {});

    // Each write emits a kv_set trace event, then stores the value (replacing any value and
    // type the key had).
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);

    // The stored value as it is, or nothing when the key was never written.
    virtual std::optional<StoredValue> read(std::string_view key) = 0;

    // Whether what is kept is whole and holds every value this run wrote; false, with the
    // reason in `problem`, when not. A store that keeps nothing beyond the run has nothing to
    // check and passes.
    virtual bool checkIntegrity(std::string& problem) { return true; }

    // The app goes to the background, where it may be ended or lose power without another
    // word: every value written so far is put where it survives both before this returns.
    // Writes no key. A store that keeps nothing beyond the run has nothing to do.
    virtual void pause() {}

    // Hands the store the trace its events go to (see Traced), then lets it tell what it had to
    // say before it had one.
    void setTrace(Trace* trace) {
        Traced::setTrace(trace);
        traceAttached();
    }

protected:
    virtual void write(std::string_view key, const StoredValue& value) = 0;
    virtual void traceAttached() {}

private:
    void traceAndWrite(std::string_view key, const StoredValue& value);
};

// JSON text of a stored value for the trace ("null" for nothing).
std::string storedValueJson(const std::optional<StoredValue>& value);

}  // namespace engine
