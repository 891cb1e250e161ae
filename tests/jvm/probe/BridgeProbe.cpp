// Natives of the JVM test's probe class (sparkle.jvmtest.BridgeProbe): they drive the game
// inside libsparkle_jni.so (boot, frames, messages out, callback entries) so that the Java
// side can check what crosses the bridge. Only test code lives here.

#include <jni.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/jni/JniText.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Node.h"
#include "game/bridge/HostBridge.h"
#include "shell/jni/JniLibrary.h"

namespace {

std::map<std::string, int> gHandled;
engine::RefPtr<engine::Node> gTarget;

std::string text(JNIEnv* env, jstring s) {
    const char* chars = env->GetStringUTFChars(s, nullptr);  // ASCII names only
    std::string out = chars ? chars : "";
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

// The engine of the game the probe booted.
engine::Engine& game() { return *sparkle::jni::gameEngine(); }

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_sparkle_jvmtest_BridgeProbe_boot(JNIEnv* env, jclass, jstring assets) {
    sparkle::jni::HostGameConfig config;
    config.assetRoot = text(env, assets);
    config.startScene = "SkeletonDemo";
    if (!sparkle::jni::startGame(std::move(config))) return JNI_FALSE;
    gTarget = engine::Node::create(game());
    return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_step(JNIEnv*, jclass, jint frames) {
    for (jint i = 0; i < frames; ++i) sparkle::jni::runningGame()->advance(1.0 / 30);
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_stop(JNIEnv*, jclass) {
    gTarget.reset();
    sparkle::jni::stopGame();
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_send(JNIEnv* env, jclass, jstring name, jobjectArray pairs) {
    HostParams params;
    const jsize n = pairs ? env->GetArrayLength(pairs) : 0;
    for (jsize i = 0; i + 1 < n; i += 2) {
        auto k = static_cast<jstring>(env->GetObjectArrayElement(pairs, i));
        auto v = static_cast<jstring>(env->GetObjectArrayElement(pairs, i + 1));
        // Values may hold any character: read them as UTF-16 like the bridge does.
        params[text(env, k)] = engine::javaToUtf8(env, v).value_or(std::string());
        env->DeleteLocalRef(k);
        env->DeleteLocalRef(v);
    }
    sendHostMessage(game(), text(env, name), params);
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_sendMany(JNIEnv*, jclass, jint count) {
    for (jint i = 0; i < count; ++i) sendHostMessage(game(), "probe", {{"i", std::to_string(i)}});
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_sendManyFromNativeThread(JNIEnv*, jclass, jint count) {
    std::thread worker([count] {
        for (jint i = 0; i < count; ++i) sendHostMessage(game(), "probe", {{"i", std::to_string(i)}});
    });
    worker.join();
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_log(JNIEnv* env, jclass, jstring line, jboolean fromNativeThread) {
    const std::string t = engine::javaToUtf8(env, line).value_or(std::string());
    if (!fromNativeThread) {
        engine::logLine(t);
        return;
    }
    std::thread worker([t] { engine::logLine(t); });
    worker.join();
}

// Registers a handler for `name` on the probe's target (or on no target) that counts its
// calls; a handler named "echo" sends the "text" it got back to Java as it stands.
JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_listen(JNIEnv* env, jclass, jstring name, jboolean onTarget) {
    const std::string n = text(env, name);
    AddSelector(
        game(), "probe", n,
        [n](engine::Node*, const HostDictionary& data) {
            ++gHandled[n];
            if (n == "echo") game().service<engine::HostChannel>().transport().send(hostText(data, "text"));
        },
        onTarget ? gTarget.get() : nullptr);
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_dropTarget(JNIEnv*, jclass) { gTarget.reset(); }

JNIEXPORT jint JNICALL Java_sparkle_jvmtest_BridgeProbe_handled(JNIEnv* env, jclass, jstring name) {
    return gHandled[text(env, name)];
}

JNIEXPORT jint JNICALL Java_sparkle_jvmtest_BridgeProbe_entries(JNIEnv*, jclass) {
    return static_cast<jint>(hostBridge(game()).entries().size());
}

// The control for the local-reference check: leaks `count` local references in one native
// call, which -Xcheck:jni must report.
JNIEXPORT void JNICALL Java_sparkle_jvmtest_BridgeProbe_leakLocalReferences(JNIEnv* env, jclass, jint count) {
    for (jint i = 0; i < count; ++i) env->NewStringUTF("leaked");
}

}  // extern "C"
