#include "pack/formats/ZipLibrary.h"

#include <string>

#include "pack/Messages.h"
#include "platform/Errors.h"

#ifdef PICTOREL_ZIP_LOADED
#include <dlfcn.h>
#endif

namespace pictorel {

namespace {

#ifdef PICTOREL_ZIP_LOADED
// The soname the build was linked against, so that the functions' types hold.
constexpr const char* zipSoname = PICTOREL_ZIP_LOADED;

ZipLibrary loadZipLibrary()
{
    // Never closed: the functions stay in use until the program ends.
    void* library = ::dlopen(zipSoname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throw zipFailure(::dlerror());
    }
    ZipLibrary functions{};
#define PICTOREL_ZIP_LOAD(name)                                                    \
    functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (functions.name == nullptr) {                                               \
        throw zipFailure(#name);                                                   \
    }
    PICTOREL_ZIP_FUNCTIONS(PICTOREL_ZIP_LOAD)
#undef PICTOREL_ZIP_LOAD
    return functions;
}
#else
ZipLibrary loadZipLibrary()
{
#define PICTOREL_ZIP_LINK(name) &::name,
    return ZipLibrary{PICTOREL_ZIP_FUNCTIONS(PICTOREL_ZIP_LINK)};
#undef PICTOREL_ZIP_LINK
}
#endif

}  // namespace

PictorelError zipFailure(const char* reason) { return PictorelError(archiveFailureText(reason)); }

const ZipLibrary& zipLibrary()
{
    // A failed load throws and is tried again by the next archive.
    static const ZipLibrary library = loadZipLibrary();
    return library;
}

}  // namespace pictorel
