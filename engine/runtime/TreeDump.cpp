/*
 * Builds the JSON text by hand in two walks over the tree, both in drawing order and both
 * including hidden nodes. The first walk numbers the nodes from 1 and the second writes one object
 * for each, looking up its parent's number.
 */
#include "engine/runtime/TreeDump.h"

#include <unordered_map>

#include "engine/core/Trace.h"
#include "engine/scene/Node.h"

namespace engine {

std::string dumpTreeJson(Node* root) {
    std::string out = "[";
    // Without a root the result is still valid JSON, an empty array.
    if (!root) return out + "]";
    std::unordered_map<const Node*, int> ids;
    int next = 1;
    bool first = true;
    root->visitInDrawOrder(
        [&](Node* n, const Affine&, float) { ids[n] = next++; }, false);
    // A child with negative z comes before its parent, so the parent's number is known in time
    // only because the first walk has finished.
    root->visitInDrawOrder(
        [&](Node* n, const Affine&, float) {
            auto num = [](float v) { return formatJsonFloat(v); };
            std::string o = "{\"id\":" + std::to_string(ids[n]) + ",\"parent\":";
            // The root of the dump may have a parent outside it; that parent has no number, so the
            // root's parent is written as null.
            auto p = n->parent() ? ids.find(n->parent()) : ids.end();
            o += p == ids.end() ? "null" : std::to_string(p->second);
            o += ",\"type\":";
            appendJsonString(o, n->typeName());
            std::string image = n->imageName();
            o += ",\"image\":";
            if (image.empty()) o += "null"; else appendJsonString(o, image);
            std::string text = n->displayedText();
            o += ",\"text\":";
            if (text.empty()) o += "null"; else appendJsonString(o, text);
            o += ",\"name\":";
            appendJsonString(o, n->name());
            o += ",\"tag\":" + std::to_string(n->tag());
            o += ",\"x\":" + num(n->position().x) + ",\"y\":" + num(n->position().y);
            o += ",\"z\":" + std::to_string(n->localZ());
            o += ",\"sx\":" + num(n->scaleX()) + ",\"sy\":" + num(n->scaleY());
            o += ",\"rot\":" + num(n->rotation()) + ",\"opacity\":" + std::to_string(n->opacity());
            o += std::string(",\"visible\":") + (n->isVisible() ? "true" : "false");
            o += ",\"ax\":" + num(n->anchor().x) + ",\"ay\":" + num(n->anchor().y);
            o += ",\"w\":" + num(n->contentSize().width) + ",\"h\":" + num(n->contentSize().height);
            o += ",\"actions\":" + std::to_string(n->runningActionCount()) + "}";
            if (!first) out += ",";
            first = false;
            out += o;
        },
        false);
    return out + "]";
}

}  // namespace engine
