#pragma once
// The Android host over JNI. Texts go out to the static method
// "RecieveCppMessage" "(Ljava/lang/String;)V" of the class
// "net/rezuduvevovezore/SparkleAtelier/AndroidNDKHelper", found once when the library is
// loaded (JNI_OnLoad) and kept as a global reference. Texts come in through the class's
// native method "CPPNativeCallHandler" and go to the JniHost that lives at that moment.
// Any thread may send: a thread the JVM does not know is attached on its first send and
// detached when it ends. Strings cross as UTF-16 in both directions.

#include <string_view>

#include "engine/platform/HostTransport.h"

namespace engine {

class JniHost final : public HostTransport {
public:
    // Becomes the transport that texts from Java are delivered to.
    JniHost();
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    // Whether the library was loaded by a JVM that has the host class and its method.
    bool ready() const override;
    // Calls the host's receiver with the text; false when the library was not loaded by a
    // JVM, the host class or method is missing, or the thread cannot be attached.
    bool send(std::string_view text) override;

    // The transport that receives texts from Java now, or nullptr.
    static JniHost* active();
};

// Whether the library was loaded by a JVM that has the host class and its method.
bool jniHostReady();

}  // namespace engine
