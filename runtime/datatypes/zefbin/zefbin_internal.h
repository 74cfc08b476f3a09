// What the zefbin writer, reader and reference table share: the record
// vocabulary of both forms and the encoder's element numbering.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/cell.h"

namespace zef::zefbin {

constexpr char MAGIC[6] = {'Z', 'E', 'F', 'B', 'I', 'N'};
constexpr uint8_t VERSION = 2;
constexpr uint8_t FLAG_COMPACT = 1;
constexpr uint8_t FLAG_COMPRESSED = 2;
constexpr uint8_t FLAG_SYMBOLS = 4;

// Fixed-form header word bits.
constexpr uint32_t FX_NEW_LINE = 1u << 31;
constexpr uint32_t FX_SHARED = 1u << 19;
constexpr uint32_t FX_NEGATIVE = 1u << 22;
constexpr uint32_t FX_COMPLEMENT = 1u << 23;
constexpr uint32_t FX_EVENTS = 1u << 24;
constexpr uint32_t FX_GLOBAL = 1u << 25;
// In the boot image the same bit marks a definition: every word record
// there names its binding itself, so the bit is free.
constexpr uint32_t FX_DEFINITION = FX_GLOBAL;
// A boot word's context entry that stands for the global context, and a
// boot word's index that asks for the word's slot by its name.
constexpr int32_t BOOT_GLOBAL = -1;
constexpr int32_t BOOT_BY_NAME = -1;
constexpr uint32_t FX_CTX_KIND_SHIFT = 26;
constexpr uint32_t FX_CTX_SELF = 1u << 28;
constexpr uint32_t FX_CTX_STACK = 1u << 29;
constexpr uint32_t FX_CTX_VALUES = 1u << 30;
constexpr uint32_t FX_REFERENCE = 255;
constexpr uint32_t FX_PADDING = 0;

// Compact-form prefixes and leads.
constexpr uint8_t CP_NEW_LINE = 0xC0;
constexpr uint8_t CP_SHARED = 0xC1;
constexpr uint8_t CP_TRUE = 0xC2;
constexpr uint8_t CP_FALSE = 0xC3;
constexpr uint8_t CP_DEFINITION = 0xC4;
constexpr uint8_t CP_COPY_BY_PATH = 0xFF;
constexpr uint8_t CP_SMALL_INT = 0x80;
constexpr uint8_t CP_F = 0x40;
constexpr uint8_t CP_ID_ESCAPE = 63;
// Flags byte of a compact context record.
constexpr uint8_t CP_CTX_STACK = 1u << 2;
constexpr uint8_t CP_CTX_SELF = 1u << 3;
constexpr uint8_t CP_CTX_VALUES = 1u << 4;

// Nesting beyond this is refused both ways: records are written and read
// recursively, and the native stack must never be what runs out.
constexpr uint32_t MAX_DEPTH = 10000;

// A reference path holds at most this many indexes.
constexpr uint32_t MAX_PATH = 65536;

// ---- the encoder's element numbering and reference table (zefbin_refs.cpp) ----

struct refs_state {
    int32_t index = 0;               // position of the value being written in its sequence
    std::vector<int32_t> path_stack;  // one entry per enclosing level
};
extern refs_state refs;

void reset();
void path_push();
void path_pop();
// The recorded path of the node (depth, then the indexes), or null.
const int32_t* ref_find(node key);
void ref_record(node key);

// ---- datatypes and their sharing ----

inline bool string_family_q(uint32_t t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_TAG ||
           t == TYPE_EMAIL || t == TYPE_REF;
}
inline bool block_family_q(uint32_t t) {
    return t == TYPE_BLOCK || t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH);
}
inline bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_REFINEMENT; }
// The datatypes that the writer cannot store.
inline bool refused_q(uint32_t t) {
    return t == TYPE_ROUTINE || t == TYPE_TRIPLE || t == TYPE_HANDLE || t == TYPE_PORT ||
           t == TYPE_EVENT || t == TYPE_SYMBOL || t == TYPE_CONTEXT || t == TYPE_SERIES;
}

// Whether a shared record of the type may be rebuilt from a resolved
// value of the other: byte series among the string family and binary!,
// cell series among the block family and hash!, each other series type
// only from its own.
inline bool compatible_q(uint32_t record, uint32_t resolved) {
    bool bytes_r = string_family_q(record) || record == TYPE_BINARY;
    bool bytes_v = string_family_q(resolved) || resolved == TYPE_BINARY;
    if (bytes_r || bytes_v) return bytes_r && bytes_v;
    bool cells_r = block_family_q(record) || record == TYPE_HASH;
    bool cells_v = block_family_q(resolved) || resolved == TYPE_HASH;
    if (cells_r || cells_v) return cells_r && cells_v;
    return record == resolved;
}

}  // namespace zef::zefbin
