// Libraries that most runs never call (libcurl, libcrypto, the image
// codecs) are not linked into zef: mapping and relocating them would cost
// every start, an empty script included, millions of instructions and
// hundreds of page faults in the dynamic loader. Each is opened by its
// soname at its first use instead, and the entry points its code calls
// are taken through dlsym into a table of its own, kept beside that code.
//
// The library's headers still give the types and constants; a table's
// member is declared with the type of the function it stands for and
// under its name (`decltype(&::png_image_free) png_image_free;`), so a
// call reads as the library's own, and a call left outside the table
// fails zef's link rather than loading the library at start.
//
// A library is opened once and never closed, so a table stays good for
// the rest of the run. One that cannot be opened, or lacks an entry point,
// is tried once; `require` then raises access/cannot-open with its soname,
// which says what is missing to whoever has to install it.
#pragma once

#include <dlfcn.h>

namespace zef::shared_library {

inline void* open(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Points the member at the library's function of that name; false when
// the library has none.
template <typename F>
bool bind(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

// Binds a table member to the library's function of the member's name.
#define ZEF_BIND(library, api, name) ::zef::shared_library::bind(library, #name, (api).name)

// Raises access/cannot-open with the soname as a string.
[[noreturn]] void missing(const char* soname);

// The table of the library, filled at the first call by `bind_all` (which
// binds every member and answers whether all were found); null from then
// on when the library or an entry point is missing. One table per library:
// each instantiation holds its own.
template <typename table, bool (*bind_all)(void* library, table& api)>
const table* load(const char* soname) {
    static table api;
    static const table* loaded = [soname]() -> const table* {
        void* library = open(soname);
        return library && bind_all(library, api) ? &api : nullptr;
    }();
    return loaded;
}

// The same, for code that cannot go on without the library.
template <typename table, bool (*bind_all)(void* library, table& api)>
const table& require(const char* soname) {
    const table* api = load<table, bind_all>(soname);
    if (!api) missing(soname);
    return *api;
}

}  // namespace zef::shared_library
