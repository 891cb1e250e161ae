#pragma once
// The named-message bridge to the host application. A message is a name and an optional
// dictionary; on the wire it is one compact JSON envelope,
//   {"calling_method_name": name, "calling_method_params": {...}}
// with non-ASCII characters escaped and the second key only when there are parameters.
//
// Incoming messages go to a callback registry: an ordered list of (group, name, handler,
// target). The first entry with the message's name takes it; its handler runs on its target
// at the next frame, and only if the target still exists. A message whose parameters hold
// "bundleid" is the banner's ad-size report instead: it goes at once to the ad-size handler
// that the banner registers.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine

using HostParams = std::map<std::string, std::string>;

// A value of an incoming dictionary: text (strings, numbers as decimal text, true/false as
// "1"/"0"), a dictionary or a list. JSON nulls are dropped.
struct HostValue {
    enum class Kind { Text, Dictionary, List };
    Kind kind = Kind::Text;
    std::string text;
    std::map<std::string, HostValue> dictionary;
    std::vector<HostValue> list;

    bool operator==(const HostValue&) const = default;
};
using HostDictionary = std::map<std::string, HostValue>;

// A callback: runs on the main thread with its target and the message's dictionary.
using HostHandler = std::function<void(engine::Node* target, const HostDictionary& data)>;

// Sends a named message to the engine's host; an empty name, or a host that cannot take it,
// sends nothing. Every message sent is traced as host_out in the engine's trace.
void sendHostMessage(engine::Engine& engine, const std::string& name, const HostParams& params = {});
// The envelope text for a message, as sent.
std::string hostEnvelope(const std::string& name, const HostParams& params = {});

// Appends a callback entry to the engine's registry. A target of nullptr has nothing to
// outlive: its handler always runs.
void AddSelector(engine::Engine& engine, const std::string& group, const std::string& name, HostHandler handler,
                 engine::Node* target);
// Removes every entry of the group from the engine's registry.
void RemoveSelectorsInGroup(engine::Engine& engine, const std::string& group);

// One text from the engine's host (UTF-8): parsed, dispatched or dropped. Text that is not
// JSON is reported on the error stream as "error: on line N: why" and dropped.
void receiveHostText(engine::Engine& engine, const std::string& text);

// The text of `key` in a dictionary, or empty when absent or not text.
std::string hostText(const HostDictionary& data, const std::string& key);

// The registry of one engine (it outlives scene changes).
class HostBridge {
public:
    // Made by the engine's service registry: its handlers run on that engine's main-thread queue.
    explicit HostBridge(engine::Engine& engine) : engine_(engine) {}
    // Appends an entry (AddSelector).
    void add(std::string group, std::string name, HostHandler handler, engine::Node* target);
    // Removes every entry of a group (RemoveSelectorsInGroup).
    void removeGroup(const std::string& group);
    // Parses one text from the host and dispatches it (receiveHostText).
    void receive(const std::string& text);
    // Who takes the ad-size report (the text of "bundleid", empty when it is not text).
    using AdSizeHandler = std::function<void(const std::string& bundleid)>;
    void setAdSizeHandler(AdSizeHandler handler) { adSizeHandler_ = std::move(handler); }
    // Entries now, in order, as "group/name" (tests and dumps).
    std::vector<std::string> entries() const;

private:
    struct Entry {
        std::string group;
        std::string name;
        HostHandler handler;
        engine::WeakRef<engine::Node> target;
        bool hasTarget = false;
    };
    engine::Engine& engine_;
    std::vector<Entry> entries_;
    AdSizeHandler adSizeHandler_;
};

// The engine's bridge.
HostBridge& hostBridge(engine::Engine& engine);
