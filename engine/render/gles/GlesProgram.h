#pragma once
// Shader programs for the GL ES 2 backends: compiled and linked with every failure logged.

#include <GLES2/gl2.h>

#include <string>

namespace engine::gles {

// Compiles and links a program from vertex and fragment source, binding the attribute
// names in `attributes` to locations 0, 1, 2... in order. Returns 0 and says why on failure.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, const char* const* attributes,
                    int attributeCount, std::string* why);

// The pending GL error as text ("GL_OUT_OF_MEMORY"...), or nullptr when there is none.
const char* glErrorName();

}  // namespace engine::gles
