/*
 * Moves text between Java strings and UTF-8 by way of the UTF-16 converters. Where a JNI call
 * yields no characters or no string, both directions go through clearJavaException(), so the
 * caller gets an empty result and no pending exception.
 */
#include "engine/platform/jni/JniText.h"

#include <climits>

#include "engine/core/Log.h"
#include "engine/platform/jni/Utf16.h"

namespace engine {

std::optional<std::string> javaToUtf8(JNIEnv* env, jstring text) {
    if (!text) return std::nullopt;
    // This counts UTF-16 code units, so a character above U+FFFF counts as two.
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        clearJavaException(env, "reading a string");
        return std::nullopt;
    }
    std::string out = utf16ToUtf8(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return out;
}

jstring utf8ToJava(JNIEnv* env, std::string_view text) {
    const std::u16string units = utf8ToUtf16(text);
    // jsize is a signed 32-bit integer, so a larger count would not survive the cast below.
    if (units.size() > static_cast<size_t>(INT_MAX)) {
        log("jni: a text of %zu characters is too long for Java", units.size());
        return nullptr;
    }
    jstring made = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (!made) clearJavaException(env, "making a string");
    return made;
}

bool clearJavaException(JNIEnv* env, const char* during) {
    if (!env->ExceptionCheck()) return false;
    // Describing prints the pending exception, so it has to come before the clear.
    env->ExceptionDescribe();
    env->ExceptionClear();
    log("jni: Java exception during %s (cleared)", during);
    return true;
}

}  // namespace engine
