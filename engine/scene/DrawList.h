#pragma once
// What one frame draws: the items nodes add in painter's order. The renderer keeps one list
// and clears it each frame, so its storage is reused between frames.

#include <vector>

#include "engine/render/Canvas.h"

namespace engine {

class DrawList {
public:
    // Forgets the items but keeps the storage.
    void clear() { items_.clear(); }
    // Appends one item.
    void add(DrawItem item) { items_.push_back(std::move(item)); }
    const std::vector<DrawItem>& items() const { return items_; }
    std::vector<DrawItem>& items() { return items_; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<DrawItem> items_;
};

}  // namespace engine
