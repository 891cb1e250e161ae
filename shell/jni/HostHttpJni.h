#pragma once
// The game's HTTP carried by the Java host (net.rezuduvevovezore.SparkleAtelier.HostHttp):
// the engine's HostHttp implemented over its static start/cancel methods, and its natives.

#include <memory>

namespace engine {
class HostHttp;
}  // namespace engine

namespace sparkle::jni {

// The Java host's HTTP once HostHttp.install() ran (and until uninstall()), else nullptr.
std::shared_ptr<engine::HostHttp> installedHostHttp();

}  // namespace sparkle::jni
