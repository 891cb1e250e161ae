/*
 * Turns property-list XML into a tree of PlistValue nodes and answers typed lookups on that tree.
 * parsePropertyList has pugixml build a document, checks that a <plist> root holds exactly one
 * <dict>, and hands that element to convert, which recurses through arrays and dicts. The first
 * bad element ends the whole parse: convert sets the error text and returns false, and the
 * enclosing levels pass that straight up, so no partial tree is returned. The typed reads do not
 * fail; a missing key or a value of an unsuitable type yields the caller's fallback.
 */
#include "engine/render/PropertyList.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

PlistValue PlistValue::string(std::string text) {
    PlistValue v;
    v.type_ = Type::String;
    v.text_ = std::move(text);
    return v;
}
PlistValue PlistValue::integer(int64_t value) {
    PlistValue v;
    v.type_ = Type::Integer;
    v.integer_ = value;
    return v;
}
PlistValue PlistValue::real(double value) {
    PlistValue v;
    v.type_ = Type::Real;
    v.real_ = value;
    return v;
}
PlistValue PlistValue::boolean(bool value) {
    PlistValue v;
    v.type_ = Type::Boolean;
    v.boolean_ = value;
    return v;
}
PlistValue PlistValue::array() {
    PlistValue v;
    v.type_ = Type::Array;
    return v;
}
PlistValue PlistValue::dict() {
    PlistValue v;
    v.type_ = Type::Dict;
    return v;
}

// keys_ and items_ are parallel, so both must grow together. A repeated key becomes a second entry
// and the first one stays in the list.
void PlistValue::insert(std::string key, PlistValue value) {
    keys_.push_back(std::move(key));
    items_.push_back(std::move(value));
}

const PlistValue* PlistValue::find(std::string_view key) const {
    if (type_ != Type::Dict) return nullptr;
    // Searches from the back so that the last of several equal keys wins. The test decrements
    // after comparing, so the unsigned index reaches 0 in the body without wrapping, and an empty
    // dict skips the loop.
    for (size_t i = keys_.size(); i-- > 0;) {
        if (keys_[i] == key) return &items_[i];
    }
    return nullptr;
}

std::string PlistValue::asString(std::string_view fallback) const {
    return type_ == Type::String ? text_ : std::string(fallback);
}

int64_t PlistValue::asInteger(int64_t fallback) const {
    if (type_ == Type::Integer) return integer_;
    // Converting a double outside the int64_t range is undefined, so the limit sits a little below
    // 2^63 (about 9.22e18); NaN and infinities get the fallback too. The cast drops the fraction:
    // 2.9 gives 2 and -2.9 gives -2.
    if (type_ == Type::Real && std::isfinite(real_) && std::fabs(real_) < 9.0e18) return static_cast<int64_t>(real_);
    return fallback;
}

double PlistValue::asReal(double fallback) const {
    if (type_ == Type::Real) return real_;
    if (type_ == Type::Integer) return static_cast<double>(integer_);
    return fallback;
}

// Numbers do not count as booleans: an integer 1 gives the fallback.
bool PlistValue::asBoolean(bool fallback) const { return type_ == Type::Boolean ? boolean_ : fallback; }

// find also returns nullptr when this value is not a dict, so the three ...At reads can be called
// on a value of any type.
std::string PlistValue::stringAt(std::string_view key, std::string_view fallback) const {
    const PlistValue* v = find(key);
    return v ? v->asString(fallback) : std::string(fallback);
}

int64_t PlistValue::integerAt(std::string_view key, int64_t fallback) const {
    const PlistValue* v = find(key);
    return v ? v->asInteger(fallback) : fallback;
}

double PlistValue::realAt(std::string_view key, double fallback) const {
    const PlistValue* v = find(key);
    return v ? v->asReal(fallback) : fallback;
}

namespace {

// Deeper nesting than this is refused rather than risking the stack on hostile input.
constexpr int kMaxDepth = 64;

// Cuts whitespace from both ends, so " 42\n" becomes "42" (b = 1, e = 2, length 2). Text that is
// blank throughout gives an empty string, which the number branches below refuse.
std::string trimmed(const char* text) {
    std::string_view s(text);
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Builds the value for one element and, through recursion, for everything under it. The top dict
// is depth 0, so depth 64 is still accepted and 65 is refused. `out` is only meaningful when the
// result is true.
bool convert(const pugi::xml_node& node, int depth, PlistValue& out, std::string& error) {
    if (depth > kMaxDepth) {
        error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    std::string_view tag = node.name();
    if (tag == "string") {
        out = PlistValue::string(node.child_value());
        return true;
    }
    if (tag == "integer") {
        std::string t = trimmed(node.child_value());
        char* end = nullptr;
        // strtoll reports overflow through errno and leaves it alone on success, so a stale ERANGE
        // from an earlier call would make a good number look bad.
        errno = 0;
        long long v = std::strtoll(t.c_str(), &end, 10);
        // `end` must have reached the terminator, so "12px" is refused at the 'p'. Empty text
        // needs its own test because `end` is at the terminator there as well.
        if (t.empty() || *end != '\0' || errno == ERANGE) {
            error = "bad integer \"" + t.substr(0, 40) + "\"";
            return false;
        }
        out = PlistValue::integer(v);
        return true;
    }
    if (tag == "real") {
        std::string t = trimmed(node.child_value());
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        // strtod accepts "inf" and "nan" and turns "1e999" into infinity; the finite check keeps
        // all of these out of the tree.
        if (t.empty() || *end != '\0' || !std::isfinite(v)) {
            error = "bad real \"" + t.substr(0, 40) + "\"";
            return false;
        }
        out = PlistValue::real(v);
        return true;
    }
    if (tag == "true" || tag == "false") {
        out = PlistValue::boolean(tag == "true");
        return true;
    }
    if (tag == "array") {
        out = PlistValue::array();
        for (pugi::xml_node child : node.children()) {
            // Stray text between the items is a node too, but not an element, and is passed over.
            if (child.type() != pugi::node_element) continue;
            PlistValue item;
            if (!convert(child, depth + 1, item, error)) return false;
            out.append(std::move(item));
        }
        return true;
    }
    if (tag == "dict") {
        out = PlistValue::dict();
        pugi::xml_node child = node.first_child();
        // One pass consumes a <key> and its value. `child` starts on the key, the inner search
        // finds the next element, and `child` is moved onto that value at the end, so the loop's
        // own step goes on to the next key.
        for (; child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (std::string_view(child.name()) != "key") {
                error = std::string("<") + child.name() + "> where a <key> was expected in a dict";
                return false;
            }
            std::string key = child.child_value();
            pugi::xml_node value = child.next_sibling();
            while (value && value.type() != pugi::node_element) value = value.next_sibling();
            if (!value) {
                error = "key \"" + key.substr(0, 60) + "\" has no value";
                return false;
            }
            // convert would refuse a <key> as an unknown element anyway; checking here lets the
            // message name the key that lacks its value.
            if (std::string_view(value.name()) == "key") {
                error = "key \"" + key.substr(0, 60) + "\" is followed by another key";
                return false;
            }
            PlistValue item;
            if (!convert(value, depth + 1, item, error)) return false;
            out.insert(std::move(key), std::move(item));
            child = value;
        }
        return true;
    }
    error = "unknown element <" + std::string(tag.substr(0, 40)) + ">";
    return false;
}

}  // namespace

std::optional<PlistValue> parsePropertyList(std::string_view text, std::string& error) {
    // Owns the nodes and their text for the length of this call. convert copies strings into the
    // tree, so the result outlives the document.
    pugi::xml_document doc;
    // pugixml expands only the XML built-in entities; a DOCTYPE is skipped, never processed.
    pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype);
    if (!parsed) {
        error = std::string("malformed XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    if (!root || std::string_view(root.name()) != "plist") {
        error = root ? "root element is <" + std::string(root.name()).substr(0, 40) + ">, not <plist>"
                     : "no root element";
        return std::nullopt;
    }
    // The scan goes on after the first element is found, since a second one makes the list
    // invalid. With no element at all, `top` stays null and is reported as empty below.
    pugi::xml_node top;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        if (top) {
            error = "<plist> holds more than one value";
            return std::nullopt;
        }
        top = child;
    }
    if (!top || std::string_view(top.name()) != "dict") {
        error = top ? "root value is <" + std::string(top.name()).substr(0, 40) + ">, not <dict>" : "<plist> is empty";
        return std::nullopt;
    }
    PlistValue value;
    if (!convert(top, 0, value, error)) return std::nullopt;
    return value;
}

}  // namespace engine
