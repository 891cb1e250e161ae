#pragma once
// Strings and exceptions across JNI, as every native of the library handles them: text
// crosses as UTF-16 in both directions (see Utf16.h), and a Java exception raised by a call
// into Java is printed, cleared and logged rather than left pending.

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The Java string as UTF-8; nothing for null or when its characters cannot be read.
std::optional<std::string> javaToUtf8(JNIEnv* env, jstring text);
// A new local reference to a Java string holding `text`, or nullptr (logged) when it cannot
// be made; the caller deletes it.
jstring utf8ToJava(JNIEnv* env, std::string_view text);
// Prints and clears a pending Java exception, logging what was being done; true when there was one.
bool clearJavaException(JNIEnv* env, const char* during);

}  // namespace engine
