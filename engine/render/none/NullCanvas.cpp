/*
 * Draws nothing: beginFrame resets the frame's state, and the other calls only note what was
 * asked.
 */
#include "engine/render/none/NullCanvas.h"

namespace engine {

void NullCanvas::beginFrame(const Color4F& clear) {
    items_.clear();
    overlay_ = 0;
    clear_ = clear;
}

void NullCanvas::draw(const DrawItem& item) {
    if (record_) items_.push_back(item);
}

void NullCanvas::drawBlackOverlay(float alpha) { overlay_ = alpha; }

}  // namespace engine
