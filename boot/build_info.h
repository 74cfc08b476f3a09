// What the build recorded of itself when the tree was configured: the
// values of system/build and of system/build/git.
#pragma once

#include <cstdint>

namespace zef::boot::build_info {

extern const char* const VERSION;
extern const char* const GIT_BRANCH;
extern const char* const GIT_TAG;
extern const int32_t GIT_AHEAD;
extern const int64_t GIT_SECONDS;  // the commit's date, seconds since 1-Jan-1970 UTC
extern const char* const GIT_COMMIT;
extern const char* const GIT_MESSAGE;
extern const int64_t BUILD_SECONDS;
extern const char* const BUILD_BASENAME;  // the executable's output path
extern const char* const DOWNLOAD_PAGE;   // where current builds are offered

}  // namespace zef::boot::build_info
