// The process's environment: its variables and its current directory.
// Names are case-sensitive, as the system keeps them; text passes as UTF-8.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include <unistd.h>  // environ

namespace zef::platform {

// The value, or null when the variable does not exist.
const char* get_env(const char* name);
// Sets the variable, or removes it when `value` is null; false when the
// system refused (an empty name or one holding "=").
bool set_env(const char* name, const char* value);

// Calls visit(name, name_length, value) for each variable in the order the
// system lists them; a leading "=" belongs to the name. The texts are the
// system's own, good until the environment next changes.
template <typename F>
void for_each_variable(F visit) {
    for (char** entry = environ; *entry; entry++) {
        const char* text = *entry;
        const char* equals = std::strchr(text[0] == '=' ? text + 1 : text, '=');
        size_t name_length = equals ? size_t(equals - text) : std::strlen(text);
        visit(text, name_length, equals ? equals + 1 : text + name_length);
    }
}

// The process's current directory as the system spells it; false when it
// cannot be read (it was removed, or its path is too long).
bool get_current_dir(std::string& out);
// Changes the current directory; false when the system refused.
bool set_current_dir(const char* path);

}  // namespace zef::platform
