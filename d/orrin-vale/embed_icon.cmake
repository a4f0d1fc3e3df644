# Writes the bytes of IN as the C++ array the application's icon is read from.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "#include <cstdint>\n#include <span>\n\nnamespace orrin::vale::app {\nnamespace {\nconst std::uint8_t kBytes[] = {${bytes}};\n}\nextern const std::span<const std::uint8_t> kWindowIconPng;\nconst std::span<const std::uint8_t> kWindowIconPng(kBytes, sizeof kBytes);\n}  // namespace orrin::vale::app\n")
