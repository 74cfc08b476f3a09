# DRAW onto image! values rasterises through cairo. Its headers only: the
# library is opened at the first drawing (gui/cairo_library.cpp), so that
# a start, which never draws, maps none of cairo's dependencies.
pkg_check_modules(ZEF_CAIRO REQUIRED cairo)
target_include_directories(zefcore SYSTEM PRIVATE ${ZEF_CAIRO_INCLUDE_DIRS})
