// Copies a file into the program's read-only data at build time (g++ 12 has
// no #embed): ORRIN_EMBED_FILE(name, "path") defines the hidden symbols
// `name` and `name_end` around the bytes; include only in .cpp files.
#pragma once

#include <cstdint>

#define ORRIN_EMBED_FILE(symbol, path)      \
    asm(".section .rodata\n"                \
        ".balign 16\n"                      \
        ".hidden " #symbol                  \
        "\n"                                \
        ".globl " #symbol "\n" #symbol      \
        ":\n"                               \
        ".incbin \"" path                   \
        "\"\n"                              \
        ".hidden " #symbol                  \
        "_end\n"                            \
        ".globl " #symbol "_end\n" #symbol  \
        "_end:\n"                           \
        ".previous\n");                     \
    extern "C" const std::uint8_t symbol[]; \
    extern "C" const std::uint8_t symbol##_end[];
