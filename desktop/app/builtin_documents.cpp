// The two documents are embedded into the program's read-only data with .incbin at build time.
#include "desktop/app/builtin_documents.hpp"

// The two documents of data/ are assembled into the program as they are; the build passes their paths
// (QN_BUILTIN_CATALOG_PATH, QN_BUILTIN_MODELS_PATH) and rebuilds this file when either changes.
#define QN_EMBED_FILE(symbol, path)         \
    __asm__(                                \
        ".section .rodata\n"                \
        ".global " #symbol                  \
        "_begin\n"                          \
        ".type " #symbol                    \
        "_begin, @object\n"                 \
        ".balign 16\n" #symbol              \
        "_begin:\n"                         \
        ".incbin \"" path                   \
        "\"\n"                              \
        ".global " #symbol "_end\n" #symbol \
        "_end:\n"                           \
        ".byte 0\n"                         \
        ".previous\n")

QN_EMBED_FILE(qn_builtin_catalog, QN_BUILTIN_CATALOG_PATH);
QN_EMBED_FILE(qn_builtin_models, QN_BUILTIN_MODELS_PATH);

extern "C" {
extern const char qn_builtin_catalog_begin[];
extern const char qn_builtin_catalog_end[];
extern const char qn_builtin_models_begin[];
extern const char qn_builtin_models_end[];
}

namespace qn {

std::string_view builtin_catalog_text() {
    return {qn_builtin_catalog_begin,
            static_cast<std::size_t>(qn_builtin_catalog_end - qn_builtin_catalog_begin)};
}

std::string_view builtin_models_text() {
    return {qn_builtin_models_begin,
            static_cast<std::size_t>(qn_builtin_models_end - qn_builtin_models_begin)};
}

}  // namespace qn
