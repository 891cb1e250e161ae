#pragma once
// The Android host over JNI. Texts go out to the static method
// "RecieveCppMessage" "(Ljava/lang/String;)V" of the class
// "net/rezuduvevovezore/SparkleAtelier/AndroidNDKHelper", found once when the library is
// loaded (JNI_OnLoad) and kept as a global reference. Any thread may send: a thread the JVM
// does not know is attached on its first send and detached when it ends. Strings cross as
// UTF-16 in both directions.
//
// Texts come in through the class's native method "CPPNativeCallHandler", on whatever thread
// the host calls it (an ad's callback on the UI thread is the usual case). The entry touches
// no engine: it queues the text for the JniHost that lives at that moment, and the engine's
// main thread takes the queue over at its next frame (pump), in arrival order. A text that
// arrives while no JniHost lives (before the game is made, while or after it ends) is
// dropped, and so is one that finds the queue full; the main thread logs how many.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/platform/HostTransport.h"

namespace engine {

class JniHost final : public HostTransport {
public:
    // Texts queued at most, in number and in bytes, while the main thread has not taken them
    // over; more are dropped. A host sends a few messages a minute, also while the game is in
    // the background and no frame runs; a queue this long means a host that has run away.
    static constexpr size_t kMaxQueuedTexts = 1024;
    static constexpr size_t kMaxQueuedBytes = 1u << 20;

    // Becomes the transport that texts from Java are queued for.
    JniHost();
    // From now on texts from Java are dropped; those still queued are dropped too.
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    // Whether the library was loaded by a JVM that has the host class and its method.
    bool ready() const override;
    // Calls the host's receiver with the text; false when the library was not loaded by a
    // JVM, the host class or method is missing, or the thread cannot be attached.
    bool send(std::string_view text) override;
    // Delivers the texts queued since the last call, in arrival order (main thread).
    void pump() override;

    // Queues one text from the host for the JniHost that lives now. Any thread, any time;
    // false when it was dropped (no JniHost, or the queue is full).
    static bool queueFromHost(std::string text);
    // Counts a call from the host that carried no text (logged by the next pump).
    static void countEmptyFromHost();
};

// Whether the library was loaded by a JVM that has the host class and its method.
bool jniHostReady();

}  // namespace engine
