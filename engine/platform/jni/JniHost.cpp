#include "engine/platform/jni/JniHost.h"

#include <jni.h>
#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/jni/JniText.h"

namespace engine {
namespace {

constexpr const char* kHostClass = "net/rezuduvevovezore/SparkleAtelier/AndroidNDKHelper";
constexpr const char* kReceiveMethod = "RecieveCppMessage";
constexpr const char* kReceiveSignature = "(Ljava/lang/String;)V";

JavaVM* gVm = nullptr;
jclass gHostClass = nullptr;  // global reference
jmethodID gReceive = nullptr;
pthread_key_t gDetachKey;
std::once_flag gDetachKeyOnce;

// Texts from Java on their way to the main thread. The lock covers the owner as well as the
// texts, so a text is either queued for a JniHost that is still alive or dropped: the entry
// never holds a pointer that a game's end could free under it.
struct Inbox {
    std::mutex mutex;
    JniHost* owner = nullptr;  // the JniHost the texts are for
    std::vector<std::string> texts;
    size_t bytes = 0;
    // Dropped since the last pump, and why. The entry's thread does not log: the engine's
    // log sinks (its trace among them) belong to the main thread, which logs these counts.
    uint64_t full = 0;       // the queue was full
    uint64_t noGame = 0;     // no JniHost lived
    uint64_t noText = 0;     // the host passed null
};

// Never destroyed: the host may call in while the process exits.
Inbox& inbox() {
    static Inbox* made = new Inbox;
    return *made;
}

// Runs when a thread that this library attached ends.
void detachEndingThread(void*) {
    if (gVm) gVm->DetachCurrentThread();
}

// The JNI environment of the calling thread, attaching it when the JVM does not know it.
JNIEnv* threadEnv() {
    if (!gVm) return nullptr;
    JNIEnv* env = nullptr;
    jint got = gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (got == JNI_OK) return env;
    if (got != JNI_EDETACHED) {
        log("host bridge: no JNI environment for this thread (%d)", static_cast<int>(got));
        return nullptr;
    }
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("sparkle-native"), nullptr};
    if (gVm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        log("host bridge: this thread could not be attached to the JVM");
        return nullptr;
    }
    // Any non-null value makes the key's destructor detach the thread when it ends.
    pthread_setspecific(gDetachKey, env);
    return env;
}

}  // namespace

JniHost::JniHost() {
    Inbox& in = inbox();
    std::lock_guard lock(in.mutex);
    // Texts queued for a JniHost that is being replaced belong to the game, not to one wire.
    in.owner = this;
}

JniHost::~JniHost() {
    Inbox& in = inbox();
    size_t dropped = 0;
    {
        std::lock_guard lock(in.mutex);
        if (in.owner != this) return;
        in.owner = nullptr;
        dropped = in.texts.size();
        in.texts.clear();
        in.bytes = 0;
    }
    if (dropped > 0) log("host bridge: %zu host messages were still waiting when the game ended; dropped", dropped);
}

bool JniHost::queueFromHost(std::string text) {
    Inbox& in = inbox();
    std::lock_guard lock(in.mutex);
    if (!in.owner) {
        ++in.noGame;
        return false;
    }
    if (in.texts.size() >= kMaxQueuedTexts || text.size() > kMaxQueuedBytes - in.bytes) {
        ++in.full;
        return false;
    }
    in.bytes += text.size();
    in.texts.push_back(std::move(text));
    return true;
}

void JniHost::countEmptyFromHost() {
    Inbox& in = inbox();
    std::lock_guard lock(in.mutex);
    ++in.noText;
}

void JniHost::pump() {
    Inbox& in = inbox();
    std::vector<std::string> texts;
    uint64_t full = 0, noGame = 0, noText = 0;
    {
        std::lock_guard lock(in.mutex);
        if (in.owner != this) return;
        texts.swap(in.texts);
        in.bytes = 0;
        std::swap(full, in.full);
        std::swap(noGame, in.noGame);
        std::swap(noText, in.noText);
    }
    if (noGame > 0) log("host bridge: %llu host messages arrived while no game ran; dropped",
                        static_cast<unsigned long long>(noGame));
    if (noText > 0) log("host bridge: %llu host messages without text were dropped",
                        static_cast<unsigned long long>(noText));
    if (full > 0) log("host bridge: %llu host messages found the queue full (%zu messages or %zu bytes); dropped",
                      static_cast<unsigned long long>(full), kMaxQueuedTexts, kMaxQueuedBytes);
    for (const std::string& text : texts) deliver(text);
}

bool jniHostReady() { return gVm && gHostClass && gReceive; }

bool JniHost::ready() const { return jniHostReady(); }

bool JniHost::send(std::string_view text) {
    if (!jniHostReady()) return false;
    JNIEnv* env = threadEnv();
    if (!env) return false;
    jstring message = utf8ToJava(env, text);
    if (!message) return false;
    env->CallStaticVoidMethod(gHostClass, gReceive, message);
    // The host has the text even when its receiver threw; the exception stays on the Java side.
    clearJavaException(env, kReceiveMethod);
    env->DeleteLocalRef(message);
    return true;
}

}  // namespace engine

using engine::gHostClass;
using engine::gReceive;
using engine::gVm;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    // A library that links this one is loaded with the same entry: set up once.
    if (gVm == vm && gHostClass) return JNI_VERSION_1_6;
    gVm = vm;
    std::call_once(engine::gDetachKeyOnce, [] { pthread_key_create(&engine::gDetachKey, engine::detachEndingThread); });
    jclass found = env->FindClass(engine::kHostClass);
    if (!found) {
        env->ExceptionClear();
        engine::log("host bridge: class %s not found; host messages are not sent", engine::kHostClass);
        return JNI_VERSION_1_6;
    }
    gHostClass = static_cast<jclass>(env->NewGlobalRef(found));
    env->DeleteLocalRef(found);
    gReceive = env->GetStaticMethodID(gHostClass, engine::kReceiveMethod, engine::kReceiveSignature);
    if (!gReceive) {
        env->ExceptionClear();
        engine::log("host bridge: %s%s not found on the host class; host messages are not sent",
                    engine::kReceiveMethod, engine::kReceiveSignature);
    }
    engine::log("host bridge: JNI library loaded");
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK && gHostClass) {
        env->DeleteGlobalRef(gHostClass);
    }
    gHostClass = nullptr;
    gReceive = nullptr;
    gVm = nullptr;
}

// One text from the host, on any thread: queued for the game's next frame.
extern "C" JNIEXPORT void JNICALL
Java_net_rezuduvevovezore_SparkleAtelier_AndroidNDKHelper_CPPNativeCallHandler(JNIEnv* env, jclass, jstring json) {
    if (!json) {
        engine::JniHost::countEmptyFromHost();
        return;
    }
    std::optional<std::string> text = engine::javaToUtf8(env, json);
    if (!text) return;
    engine::JniHost::queueFromHost(std::move(*text));
}
