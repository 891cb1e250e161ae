#pragma once
// The desktop notices drawn over the window: one dark bar per notice at the bottom, newest
// lowest, with its text in the game's label font.

#include "shell/Window.h"

namespace engine {
class DesktopNotices;
class FileSystem;
}  // namespace engine

namespace sparkle {

// An overlay drawing what `notices` shows now; the font comes from the asset pack of `files`.
Window::Overlay noticeOverlay(const engine::DesktopNotices& notices, engine::FileSystem& files);

// Two overlays drawn one after the other (either may be empty).
Window::Overlay bothOverlays(Window::Overlay first, Window::Overlay second);

}  // namespace sparkle
