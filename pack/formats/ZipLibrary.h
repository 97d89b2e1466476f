// The ZIP library's functions, for the one format that writes an archive.
#pragma once

#include <zip.h>

#include "platform/Errors.h"

namespace pictorel {

#define PICTOREL_ZIP_FUNCTIONS(X) \
    X(zip_close)                  \
    X(zip_discard)                \
    X(zip_error_init)             \
    X(zip_error_strerror)         \
    X(zip_file_add)               \
    X(zip_file_set_mtime)         \
    X(zip_open_from_source)       \
    X(zip_set_file_compression)   \
    X(zip_source_buffer)          \
    X(zip_source_buffer_create)   \
    X(zip_source_close)           \
    X(zip_source_error)           \
    X(zip_source_free)            \
    X(zip_source_keep)            \
    X(zip_source_open)            \
    X(zip_source_read)            \
    X(zip_source_stat)            \
    X(zip_strerror)

struct ZipLibrary {
#define PICTOREL_ZIP_MEMBER(name) decltype(&::name) name;
    PICTOREL_ZIP_FUNCTIONS(PICTOREL_ZIP_MEMBER)
#undef PICTOREL_ZIP_MEMBER
};

// The library, loaded on first use where it is a shared library of its own
// (every start would otherwise load it, with the crypto and compression
// libraries it brings, for a format few exports ask for). Throws
// PictorelError when it cannot be loaded.
const ZipLibrary& zipLibrary();

// The error of an archive that could not be made, for the reason given.
PictorelError zipFailure(const char* reason);

}  // namespace pictorel
