// Environment variables of the process. Names are case-sensitive, as the
// system keeps them; text passes as UTF-8.
#pragma once

namespace zef::platform {

// The value, or null when the variable does not exist.
const char* get_env(const char* name);
// Sets the variable, or removes it when `value` is null; false when the
// system refused (an empty name or one holding "=").
bool set_env(const char* name, const char* value);

// Pushes a map! from each variable's name to its value, both string!, in
// the order the system lists them.
void environment_map();

}  // namespace zef::platform
