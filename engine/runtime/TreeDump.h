#pragma once
// The node tree as JSON for the trace's tree event: one object per node in drawing order.

#include <string>

namespace engine {

class Node;

// [{id, parent, type, image, text, name, tag, x, y, z, sx, sy, rot, opacity, visible, ax, ay,
// w, h, actions}, ...] for `root` and everything under it (hidden nodes included).
std::string dumpTreeJson(Node* root);

}  // namespace engine
