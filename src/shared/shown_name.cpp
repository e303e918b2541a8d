// Names escaped for messages, into a caller's buffer: no allocation, so the
// core and the tools share it.
#include "shared/shown_name.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t ESCAPE_BYTES = 8;

// The escape of one control character, or "" for any other byte.
void escapeOf(unsigned char c, char escape[ESCAPE_BYTES]) {
    escape[0] = '\0';
    if (c == '\n') {
        std::snprintf(escape, ESCAPE_BYTES, "\\n");
    } else if (c == '\r') {
        std::snprintf(escape, ESCAPE_BYTES, "\\r");
    } else if (c == '\t') {
        std::snprintf(escape, ESCAPE_BYTES, "\\t");
    } else if (c < 0x20 || c == 0x7f) {
        std::snprintf(escape, ESCAPE_BYTES, "\\x%02x", c);
    }
}

}  // namespace

void showName(const char* name, char* out, size_t size) {
    if (size == 0) return;
    size_t used = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        const auto next = static_cast<unsigned char>(c[1]);
        char escape[ESCAPE_BYTES];
        escapeOf(byte, escape);
        const bool c1 = byte == 0xc2 && next >= 0x80 && next <= 0x9f;  // U+0080 to U+009F
        if (c1) std::snprintf(escape, sizeof escape, "\\u%04x", next);
        const size_t length = escape[0] != '\0' ? std::strlen(escape) : 1;
        if (used + length >= size) break;
        if (escape[0] != '\0') {
            std::memcpy(out + used, escape, length);
        } else {
            out[used] = *c;
        }
        used += length;
        if (c1) ++c;
    }
    out[used] = '\0';
}
