// The terminal key decoder over arbitrary bytes: every key it gives has the shape readKey
// promises, and bytes fed in pieces decode as the same keys as bytes fed at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keys.h"

namespace {

std::vector<qelt::Key> keysOf(qelt::KeyDecoder& d) {
    d.expire();
    std::vector<qelt::Key> keys;
    while (d.hasKey()) keys.push_back(d.next());
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the size of the pieces.
    std::size_t piece = data[0] % 8 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    qelt::KeyDecoder whole;
    whole.feed(bytes);
    std::vector<qelt::Key> expected = keysOf(whole);
    if (whole.partial()) __builtin_trap();

    qelt::KeyDecoder pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.feed(bytes.substr(at, piece));
    if (keysOf(pieces) != expected) __builtin_trap();

    for (const qelt::Key& k : expected) {
        if (k.empty()) __builtin_trap();
        // A mouse event: a click or the wheel at a cell of 1-255 each way.
        if (auto m = k.mouseEvent(); m && (m->row < 1 || m->row > 255 || m->column < 1 || m->column > 255))
            __builtin_trap();
        // Alt goes with no other key held; a character with Alt or Ctrl is in upper case.
        const bool alt = k.has(qelt::Modifier::Alt), ctrl = k.has(qelt::Modifier::Ctrl);
        if (alt && (ctrl || k.has(qelt::Modifier::Shift))) __builtin_trap();
        if ((alt || ctrl) && k.character() >= 'a' && k.character() <= 'z') __builtin_trap();
    }
    for (std::size_t at = 0; at < bytes.size();) {
        qelt::DecodedKey d = qelt::decodeKey(bytes.substr(at), true);
        if (d.consumed == 0 || d.consumed > bytes.size() - at) __builtin_trap();
        at += d.consumed;
    }
    return 0;
}
