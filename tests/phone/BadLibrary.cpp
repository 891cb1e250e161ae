// A library that breaks every rule of the phone library check (see tests/phone/CMakeLists.txt).
#include <stdexcept>
#include <string>

std::string phoneCheckBadExport(const std::string& text) {
    if (text.empty()) throw std::runtime_error("empty");
    return text + "!";
}
