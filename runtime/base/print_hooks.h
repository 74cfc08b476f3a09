// print and prin hand each formed value to a list of value printers; the
// runtime registers the default one, which writes through the console
// output layer. Raw-text listeners hear every piece of text written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/os/console.h"

namespace zef::print_hooks {

using printer_fn = void (*)(const cell* string, bool line_end);
using listener_fn = console::listener_fn;

constexpr uint32_t GROWTH = 5;

struct state {
    bool initialised;
    printer_fn* printers;
    listener_fn* listeners;
    uint32_t printer_count;
    uint32_t listener_count;
    uint32_t printer_capacity;
    uint32_t listener_capacity;
};

extern state hooks;

void init();
void register_hooks(printer_fn printer, listener_fn listener);
void call_printers(const cell* string, bool line_end);
void call_listeners(const void* text, size_t length, int flag);
void default_printer(const cell* string, bool line_end);

}  // namespace zef::print_hooks
