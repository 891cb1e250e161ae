/*
 * Turns named messages into JSON text for the host and host text back into handler calls.
 * Outgoing, sendHostMessage cleans the strings, builds the envelope, traces it and passes it to
 * the transport. Incoming, HostBridge::receive parses the text, finds an entry by name, converts
 * the parameters to a HostDictionary and posts the handler to the engine's task queue. The free
 * functions are thin wrappers over the one HostBridge that the engine's service registry holds, so
 * they all share its entry list.
 */
#include "game/bridge/HostBridge.h"

#include <jansson.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/HostTransport.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Node.h"
#include "game/common/HostMessages.h"

namespace {

// Frees a Jansson value when it goes out of scope.
struct JsonDeleter {
    // Gives up one reference, so a JsonPtr may hold only a value the code owns. What
    // json_object_get returns is borrowed and must stay a plain pointer.
    void operator()(json_t* j) const { json_decref(j); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// Jansson takes only valid UTF-8: bytes that do not form a character become U+FFFD.
std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
        const uint8_t lead = b(i);
        // The lead byte gives the length; 0 marks a byte that cannot start a character. For C3 A9,
        // n is 2 and c goes from 0x03 to (0x03 << 6) | 0x29 = 0xE9.
        size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
        for (size_t k = 1; ok && k < n; ++k) {
            ok = (b(i + k) & 0xC0) == 0x80;
            c = (c << 6) | (b(i + k) & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by n. It rejects overlong forms: C0
        // 80 decodes to 0, below the 0x80 that two bytes require. Surrogates and values above
        // 0x10FFFF fail in the same test.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte, not n, so a good character right after a broken one survives:
            // E2 82 41 becomes two U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

json_t* jsonText(const std::string& s) {
    const std::string clean = validUtf8(s);
    return json_stringn(clean.data(), clean.size());
}

std::string dump(const json_t* j) {
    // The returned text is allocated by Jansson and must be freed here; a null result, meaning the
    // dump failed, becomes an empty string.
    char* text = json_dumps(j, JSON_COMPACT | JSON_ENSURE_ASCII);
    std::string out = text ? text : "";
    free(text);
    return out;
}

// The envelope and, when there are parameters, the parameter object alone.
struct Envelope {
    std::string text;
    std::string params;
};

Envelope makeEnvelope(const std::string& name, const HostParams& params) {
    JsonPtr root(json_object());
    json_object_set_new(root.get(), host::methodNameKey, jsonText(name));
    Envelope e;
    if (!params.empty()) {
        json_t* p = json_object();
        for (const auto& [key, value] : params) {
            const std::string k = validUtf8(key);
            // Keys are cleaned like values, so two keys that differ only in invalid bytes can
            // become the same key, and the later one then replaces the earlier.
            json_object_setn_new(p, k.data(), k.size(), jsonText(value));
        }
        // The root takes over the reference to p, so p must not be released here. It can still be
        // dumped below because the root is alive until the function returns.
        json_object_set_new(root.get(), host::methodParamsKey, p);
        e.params = dump(p);
    }
    e.text = dump(root.get());
    return e;
}

// A JSON value as the dictionaries hold it; nothing for null.
bool convert(const json_t* j, HostValue& out) {
    switch (json_typeof(j)) {
        case JSON_OBJECT: {
            out.kind = HostValue::Kind::Dictionary;
            const char* key;
            size_t keyLength;
            json_t* value;
            json_object_keylen_foreach(const_cast<json_t*>(j), key, keyLength, value) {
                HostValue v;
                // A null member is left out while its container stays: {"a":null,"b":[1,null]}
                // becomes a dictionary holding only b, a list with the single text "1".
                if (convert(value, v)) out.dictionary[std::string(key, keyLength)] = std::move(v);
            }
            return true;
        }
        case JSON_ARRAY: {
            out.kind = HostValue::Kind::List;
            size_t index;
            json_t* value;
            json_array_foreach(j, index, value) {
                HostValue v;
                if (convert(value, v)) out.list.push_back(std::move(v));
            }
            return true;
        }
        case JSON_STRING:
            // The scalar cases leave kind alone and rely on its default, Text, so out must be a
            // freshly made HostValue.
            out.text.assign(json_string_value(j), json_string_length(j));
            return true;
        case JSON_INTEGER:
            out.text = std::to_string(static_cast<long long>(json_integer_value(j)));
            return true;
        case JSON_REAL:
            out.text = engine::formatJsonNumber(json_real_value(j));
            return true;
        case JSON_TRUE:
            out.text = "1";
            return true;
        case JSON_FALSE:
            out.text = "0";
            return true;
        case JSON_NULL:
            return false;
    }
    return false;
}

}  // namespace

std::string hostEnvelope(const std::string& name, const HostParams& params) { return makeEnvelope(name, params).text; }

void sendHostMessage(engine::Engine& engine, const std::string& name, const HostParams& params) {
    if (name.empty()) return;
    const Envelope e = makeEnvelope(name, params);
    engine::HostTransport& transport = engine.service<engine::HostChannel>().transport();
    if (!transport.ready()) return;  // no host to take it: nothing is sent, silently
    // Traced before it goes, so that whatever the host does with it comes after in the trace.
    engine::TraceEvent ev("host_out");
    ev.str("name", name);
    if (!e.params.empty()) ev.raw("params", e.params);
    ev.str("text", e.text);
    engine.trace().emit(ev);
    // The trace event is already out at this point, so a host_out entry shows an attempt and not a
    // delivery.
    if (!transport.send(e.text)) engine::log("host message %s could not be sent", name.c_str());
}

void AddSelector(engine::Engine& engine, const std::string& group, const std::string& name, HostHandler handler,
                 engine::Node* target) {
    hostBridge(engine).add(group, name, std::move(handler), target);
}

void RemoveSelectorsInGroup(engine::Engine& engine, const std::string& group) { hostBridge(engine).removeGroup(group); }

void receiveHostText(engine::Engine& engine, const std::string& text) { hostBridge(engine).receive(text); }

std::string hostText(const HostDictionary& data, const std::string& key) {
    auto it = data.find(key);
    if (it == data.end() || it->second.kind != HostValue::Kind::Text) return {};
    return it->second.text;
}

HostBridge& hostBridge(engine::Engine& engine) { return engine.service<HostBridge>(); }

void HostBridge::add(std::string group, std::string name, HostHandler handler, engine::Node* target) {
    Entry e;
    e.group = std::move(group);
    e.name = std::move(name);
    e.handler = std::move(handler);
    e.target = engine::WeakRef<engine::Node>(target);
    // Kept apart from the weak reference, because a target that has died and one that was never
    // given both read as null later.
    e.hasTarget = target != nullptr;
    // Duplicates are not refused. With two entries of one name, receive picks the earlier until
    // its group is removed.
    entries_.push_back(std::move(e));
}

void HostBridge::removeGroup(const std::string& group) {
    std::erase_if(entries_, [&](const Entry& e) { return e.group == group; });
}

std::vector<std::string> HostBridge::entries() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_) out.push_back(e.group + "/" + e.name);
    return out;
}

void HostBridge::receive(const std::string& text) {
    json_error_t error;
    JsonPtr root(json_loadb(text.data(), text.size(), 0, &error));
    if (!root) {
        // The parser quotes the text near the error; control bytes from outside are escaped.
        std::fprintf(stderr, "error: on line %d: %s\n", error.line, engine::escapeControlBytes(error.text).c_str());
        return;
    }
    // The root may also be an array; the lookup then gives null, which is not a string, and the
    // message is dropped below.
    const json_t* nameValue = json_object_get(root.get(), host::methodNameKey);
    if (!json_is_string(nameValue)) {
        engine::log("host message without a method name: dropped");
        return;
    }
    const std::string name(json_string_value(nameValue), json_string_length(nameValue));
    const Entry* entry = nullptr;
    for (const Entry& e : entries_) {
        if (e.name == name) {
            entry = &e;
            break;
        }
    }
    if (!entry) return;

    const json_t* params = json_object_get(root.get(), host::methodParamsKey);
    HostDictionary data;
    if (json_is_object(params)) {
        HostValue converted;
        convert(params, converted);
        data = std::move(converted.dictionary);
        // Asks the JSON and not the converted data, since convert drops nulls: {"bundleid":null}
        // still counts as a report and gives the handler an empty string.
        if (json_object_get(params, host::bundleid)) {
            auto it = data.find(host::bundleid);
            if (adSizeHandler_)
                adSizeHandler_(it != data.end() && it->second.kind == HostValue::Kind::Text ? it->second.text
                                                                                            : std::string());
            return;
        }
    }
    // The task takes its own copies, because entry points into entries_, which may grow or shrink
    // before the task runs. Removing the group after this point therefore does not cancel a
    // handler already posted.
    engine_.tasks().post(
        [handler = entry->handler, target = entry->target, hasTarget = entry->hasTarget, data = std::move(data)] {
            engine::Node* node = target.get();
            if (hasTarget && !node) return;  // the target is gone: nothing runs
            if (handler) handler(node, data);
        });
}
