// The error catalog as C++ data, generated from boot/catalog-errors.zef:
// the classes in class-index order, each with its display text and its ids
// in id-position order, each id with its message template. The runtime
// builds system/catalog/errors from it, so errors can be raised and formed
// before any Zef code has run.
#pragma once

#include <cstdint>

#include "runtime/base/error_codes.h"

namespace zef::error_catalog {

// A template is a whole string, a lone word naming an error field (the user
// class's message), or a block of texts and (get-)words naming fields.
enum class template_kind : uint8_t { STRING, WORD, BLOCK };
enum class item_kind : uint8_t { TEXT, GET_WORD, WORD };

struct template_item {
    item_kind kind;
    const char* text;
};

struct id_entry {
    const char* name;
    template_kind kind;
    const char* text;    // STRING and WORD templates
    uint16_t first_item;  // BLOCK templates: their items in ITEMS
    uint16_t item_count;
};

struct class_entry {
    const char* name;
    const char* type;  // display text, "Script Error"
    uint16_t first_id;  // index of the class's first id in IDS
    uint16_t id_count;
};

extern const template_item ITEMS[];
extern const id_entry IDS[];
extern const class_entry CLASSES[];
extern const uint32_t CLASS_COUNT;
extern const uint32_t ID_COUNT;

// The catalog row of an error code; null when the code names no id.
inline const id_entry* find(err e) {
    uint32_t k = uint32_t(class_of(e));
    if (k >= ERROR_CLASS_COUNT) return nullptr;
    uint32_t i = id_index_of(e);
    if (i >= CLASSES[k].id_count) return nullptr;
    return &IDS[CLASSES[k].first_id + i];
}

}  // namespace zef::error_catalog
