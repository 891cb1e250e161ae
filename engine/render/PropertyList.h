#pragma once
// XML property lists (frame lists, particle files): a small value tree read from text.
// Values are dictionaries (keys kept in file order), arrays, strings, integers, reals and
// booleans.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class PlistValue {
public:
    enum class Type { String, Integer, Real, Boolean, Array, Dict };

    PlistValue() = default;
    // Values of each type (the reader builds trees from these; tests and tools may too).
    static PlistValue string(std::string text);
    static PlistValue integer(int64_t value);
    static PlistValue real(double value);
    static PlistValue boolean(bool value);
    static PlistValue array();
    static PlistValue dict();

    // The value's type, and shorthands for the checks callers make most.
    Type type() const { return type_; }
    bool isDict() const { return type_ == Type::Dict; }
    bool isArray() const { return type_ == Type::Array; }
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Real; }

    // The member under `key` of a dict (the last one if a key repeats), or nullptr.
    const PlistValue* find(std::string_view key) const;
    // Array items, or dict values in file order.
    const std::vector<PlistValue>& items() const { return items_; }
    // Dict keys, parallel to items().
    const std::vector<std::string>& keys() const { return keys_; }

    // Typed reads with a fallback for a value of another type.
    std::string asString(std::string_view fallback = {}) const;
    int64_t asInteger(int64_t fallback = 0) const;  // reals are truncated
    double asReal(double fallback = 0) const;       // integers are widened
    bool asBoolean(bool fallback = false) const;

    // Convenience for dict members: the typed value under `key`, or the fallback.
    std::string stringAt(std::string_view key, std::string_view fallback = {}) const;
    int64_t integerAt(std::string_view key, int64_t fallback = 0) const;
    double realAt(std::string_view key, double fallback = 0) const;

    // Adds an array item, or a dict member after the existing ones.
    void append(PlistValue value) { items_.push_back(std::move(value)); }
    void insert(std::string key, PlistValue value);

private:
    Type type_ = Type::String;
    std::string text_;
    int64_t integer_ = 0;
    double real_ = 0;
    bool boolean_ = false;
    std::vector<std::string> keys_;
    std::vector<PlistValue> items_;
};

// Parses property-list text. The root element must be <plist> holding one <dict>.
// On failure returns nothing and sets `error` to a one-line reason (with the byte offset
// for XML syntax errors).
std::optional<PlistValue> parsePropertyList(std::string_view text, std::string& error);

}  // namespace engine
