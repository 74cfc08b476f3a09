/*
 * Keeps two growable arrays of function pointers and calls their entries in the order they were
 * registered. init creates both arrays, installs default_printer as the first printer and points
 * the console's listener at call_listeners, so it has to run before other hooks are registered.
 * Printers get a string cell and a line-end flag, listeners raw text with its length.
 */
#include "runtime/base/print_hooks.h"

#include <cstdio>
#include <cstring>

#include "runtime/base/memory.h"
#include "runtime/base/series.h"
#include "runtime/os/console.h"

namespace zef::print_hooks {

state hooks;

namespace {

template <typename T>
void append_hook(T*& list, uint32_t& count, uint32_t& capacity, T fn) {
    // A full array is copied into one with GROWTH more places, so 5 entries get room for 10; the
    // reference parameters update the fields of hooks directly.
    if (count == capacity) {
        T* grown = static_cast<T*>(memory::tracked_alloc((capacity + GROWTH) * sizeof(T)));
        std::memcpy(grown, list, count * sizeof(T));
        memory::tracked_free(list);
        list = grown;
        capacity += GROWTH;
    }
    list[count++] = fn;
}

}  // namespace

void init() {
    hooks = state{};
    // Both capacities must be set before register_hooks runs, since append_hook compares the
    // counts against them.
    hooks.printer_capacity = hooks.listener_capacity = GROWTH;
    hooks.printers = static_cast<printer_fn*>(memory::tracked_alloc(GROWTH * sizeof(printer_fn)));
    hooks.listeners = static_cast<listener_fn*>(memory::tracked_alloc(GROWTH * sizeof(listener_fn)));
    register_hooks(default_printer, nullptr);
    console::out.listener = call_listeners;
    hooks.initialised = true;
}

void register_hooks(printer_fn printer, listener_fn listener) {
    if (printer) append_hook(hooks.printers, hooks.printer_count, hooks.printer_capacity, printer);
    if (listener) append_hook(hooks.listeners, hooks.listener_count, hooks.listener_capacity, listener);
}

void call_printers(const cell* string, bool line_end) {
    for (uint32_t i = 0; i < hooks.printer_count; i++) hooks.printers[i](string, line_end);
}

void call_listeners(const void* text, size_t length, int flag) {
    for (uint32_t i = 0; i < hooks.listener_count; i++) hooks.listeners[i](text, length, flag);
}

void default_printer(const cell* string, bool line_end) {
    memory::series_buffer* b = series_buffer_of(string);
    uint32_t unit = b->unit();
    if (unit != 1 && unit != 2 && unit != 4) {
        char text[64];
        int n = std::snprintf(text, sizeof text, "Error: unknown string encoding: %u\n", unit);
        platform::write_stdout(text, size_t(n));
        return;
    }
    uint8_t* start = b->head_ptr() + int64_t(series_head(string)) * unit;
    uint8_t* end = b->tail_ptr();
    // An index at or past the tail gives 0 bytes; with 2-byte units, index 3 starts 6 bytes after
    // the head.
    size_t bytes = start < end ? size_t(end - start) : 0;
    platform::console_write_text(start, bytes, unit, line_end);
}

}  // namespace zef::print_hooks
