#include "engine/platform/jni/JniHost.h"

#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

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
std::atomic<JniHost*> gActive{nullptr};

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

JniHost::JniHost() { gActive.store(this); }

JniHost::~JniHost() {
    JniHost* self = this;
    gActive.compare_exchange_strong(self, nullptr);
}

JniHost* JniHost::active() { return gActive.load(); }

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

// One text from the host, on the thread that runs the scene graph.
extern "C" JNIEXPORT void JNICALL
Java_net_rezuduvevovezore_SparkleAtelier_AndroidNDKHelper_CPPNativeCallHandler(JNIEnv* env, jclass, jstring json) {
    if (!json) {
        engine::log("host bridge: a host message without text was dropped");
        return;
    }
    std::optional<std::string> text = engine::javaToUtf8(env, json);
    if (!text) return;
    engine::JniHost* host = engine::JniHost::active();
    if (!host) {
        engine::log("host bridge: a host message arrived while no engine runs; dropped");
        return;
    }
    host->deliver(*text);
}
