// Natives of the JVM test's GL class (sparkle.jvmtest.GlProbe): a GL ES 2 context standing in
// for a phone's GL view. They use nothing of the game's library, so a library that shows the
// JVM only its JNI entry points can be played with them too.

#include <jni.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/render/Image.h"
#include "engine/render/gles/GlesOffscreenContext.h"

namespace {
std::unique_ptr<engine::GlesOffscreenContext> gGl;
}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_sparkle_jvmtest_GlProbe_makeContext(JNIEnv*, jclass, jint width, jint height) {
    gGl = std::make_unique<engine::GlesOffscreenContext>();
    std::string why;
    if (gGl->open(width, height, &why)) return JNI_TRUE;
    std::fprintf(stdout, "note: %s\n", why.c_str());
    gGl.reset();
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_sparkle_jvmtest_GlProbe_readPixels(JNIEnv* env, jclass, jobject into) {
    if (!gGl) return JNI_FALSE;
    engine::Image image = gGl->readPixels();
    void* address = env->GetDirectBufferAddress(into);
    if (!address || env->GetDirectBufferCapacity(into) < static_cast<jlong>(image.pixels.size())) return JNI_FALSE;
    std::memcpy(address, image.pixels.data(), image.pixels.size());
    return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_sparkle_jvmtest_GlProbe_dropContext(JNIEnv*, jclass) { gGl.reset(); }

}  // extern "C"
