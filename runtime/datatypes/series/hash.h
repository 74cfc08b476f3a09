#pragma once

namespace zef::hash {

void register_type();

}  // namespace zef::hash
