/*
 * Turns console font files into a table of 8x16 glyphs indexed by code page 437 code. Bytes are
 * first inflated if they are gzip data, then the parser recognises one of two PSF headers, checks
 * the sizes and collects a map from Unicode code point to glyph number. That map, or plain glyph
 * order when the font has none, decides which glyph each of the 256 codes receives. The loader
 * walks a list of candidate paths, keeps the first font that parses and lets later ones fill only
 * its gaps. The outcome is held in a function-local static, so the files are read at most once per
 * run.
 */
#include "platform/font.h"

#include <unordered_map>

#include "files/files.h"
#include "files/gzip.h"
#include "tables/cp437.h"
#include "tables/utf8.h"

namespace qelt {

namespace {

// Also the bytes per glyph: a row of 8 pixels is one byte.
constexpr int GLYPH_HEIGHT = 16;

// The data inflated when it is gzip data, else as it stands.
std::optional<std::vector<std::uint8_t>> inflateIfCompressed(std::span<const std::uint8_t> bytes) {
    if (!isGzip(bytes)) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    // A console font is a few KiB; anything this large is not one.
    return gunzip(bytes, 8u << 20);
}

// Little-endian read; the caller must ensure that at + 3 is inside the data. Bytes 72 B5 4A 86
// give 0x864AB572, the version 2 magic.
std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
           static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Glyphs the font may hold under a neighbouring code point.
const std::unordered_map<char32_t, std::vector<char32_t>>& alternatives() {
    // Each list is in order of preference: for 0x25BA, 0x25B6 is tried before 0x25B8.
    static const std::unordered_map<char32_t, std::vector<char32_t>> alt = {
        {0x25BA, {0x25B6, 0x25B8}},  // ► black right-pointing pointer
        {0x25C4, {0x25C0, 0x25C2}},  // ◄
        {0x00A0, {0x0020}},          // no-break space
        {0x2219, {0x00B7}},          // bullet operator
    };
    return alt;
}

CharacterFont fontFrom(const std::vector<std::uint8_t>& d, std::size_t glyphStart, std::size_t glyphCount,
                       std::size_t glyphSize, const std::unordered_map<char32_t, std::size_t>* unicode) {
    CharacterFont font;
    // Reads 16 bytes without a bounds check, relying on the parser having verified that all
    // glyphCount glyphs lie within the data. In a version 1 font glyph 65 starts at 4 + 65 * 16 =
    // 1044.
    auto take = [&](int code, std::size_t glyph) {
        for (int r = 0; r < GLYPH_HEIGHT; ++r)
            font.glyphs[static_cast<std::size_t>(code)][static_cast<std::size_t>(r)] =
                d[glyphStart + glyph * glyphSize + static_cast<std::size_t>(r)];
        font.present[static_cast<std::size_t>(code)] = true;
    };
    for (int code = 0; code < 256; ++code) {
        if (!unicode) {
            // A font with fewer than 256 glyphs leaves the remaining codes absent; with 512, the
            // upper half is ignored.
            if (static_cast<std::size_t>(code) < glyphCount) take(code, static_cast<std::size_t>(code));
            continue;
        }
        char32_t u = CP437_TO_UNICODE[static_cast<std::size_t>(code)];
        auto it = unicode->find(u);
        if (it == unicode->end()) {
            // Neighbours are consulted only after the exact code point fails, so a font's own
            // glyph always wins.
            auto alt = alternatives().find(u);
            if (alt != alternatives().end()) {
                for (char32_t a : alt->second) {
                    it = unicode->find(a);
                    if (it != unicode->end()) break;
                }
            }
        }
        if (it != unicode->end()) take(code, it->second);
    }
    return font;
}

}  // namespace

int CharacterFont::missing() const {
    int n = 0;
    for (bool p : present) n += p ? 0 : 1;
    return n;
}

std::optional<CharacterFont> parsePsfFont(std::span<const std::uint8_t> bytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<CharacterFont> {
        if (error) *error = why;
        return std::nullopt;
    };
    auto data = inflateIfCompressed(bytes);
    if (!data) return fail("damaged gzip data");
    const std::vector<std::uint8_t>& d = *data;
    // Glyph number by code point. emplace keeps the first entry, so when two glyphs claim one code
    // point the lower-numbered glyph is used.
    std::unordered_map<char32_t, std::size_t> unicode;
    bool haveTable = false;
    std::size_t glyphStart = 0, glyphCount = 0, glyphSize = 0;

    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        // Version 1: mode (bit 0: 512 glyphs, bits 1-2: Unicode table), glyph height; 8 wide.
        int mode = d[2];
        glyphSize = d[3];
        if (glyphSize != GLYPH_HEIGHT) return fail("not an 8x16 font");
        glyphStart = 4;
        glyphCount = (mode & 1) ? 512 : 256;
        // With 256 glyphs this needs 4 + 256 * 16 = 4100 bytes. Everything after the bitmaps is
        // the Unicode table.
        if (d.size() < glyphStart + glyphCount * glyphSize) return fail("truncated font");
        if (mode & 6) {
            haveTable = true;
            std::size_t pos = glyphStart + glyphCount * glyphSize;
            // The table has one list per glyph, in glyph order, each closed by 0xFFFF. Entries are
            // two bytes, low byte first (BA 25 is 0x25BA), hence the pos + 1 test. A table that
            // ends early just leaves the later glyphs unmapped.
            for (std::size_t g = 0; g < glyphCount && pos + 1 < d.size(); ++g) {
                bool sequences = false;
                while (pos + 1 < d.size()) {
                    char32_t u = d[pos] | d[pos + 1] << 8;
                    pos += 2;
                    if (u == 0xFFFF) break;
                    // From 0xFFFE to the end of the list come sequences of several code points;
                    // their parts must not be mapped singly, or a base letter could take the glyph
                    // of its accented form.
                    if (u == 0xFFFE)
                        sequences = true;
                    else if (!sequences)
                        unicode.emplace(u, g);
                }
            }
        }
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
        // Version 2: header size, flags (bit 0: Unicode table), count, bytes per glyph, height, width.
        std::size_t headerSize = le32(d, 8);
        std::uint32_t flags = le32(d, 12);
        glyphCount = le32(d, 16);
        glyphSize = le32(d, 20);
        std::uint32_t height = le32(d, 24), width = le32(d, 28);
        if (height != GLYPH_HEIGHT || width != 8 || glyphSize != GLYPH_HEIGHT)
            return fail("not an 8x16 font");
        // Bounds the count before it is multiplied: at most 65536 * 16 bytes, 1 MiB, enters the
        // size check below.
        if (glyphCount > 65536) return fail("damaged font header");
        glyphStart = headerSize;
        if (headerSize < 32 || d.size() < glyphStart + glyphCount * glyphSize) return fail("truncated font");
        if (flags & 1) {
            haveTable = true;
            std::size_t pos = glyphStart + glyphCount * glyphSize;
            for (std::size_t g = 0; g < glyphCount && pos < d.size(); ++g) {
                bool sequences = false;
                while (pos < d.size()) {
                    std::uint8_t b = d[pos];
                    // 0xFF and 0xFE never occur in UTF-8, so they are tested as markers before
                    // decoding.
                    if (b == 0xFF) {
                        ++pos;
                        break;
                    }
                    if (b == 0xFE) {
                        ++pos;
                        sequences = true;
                        continue;
                    }
                    // A malformed byte is passed over on its own.
                    const Utf8Character u = utf8CharacterAt(
                        std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), pos);
                    // Must advance by at least one byte, or a malformed one would keep the loop
                    // here forever.
                    pos += u.length == 0 ? 1 : u.length;
                    if (!sequences && u.length != 0) unicode.emplace(u.code, g);
                }
            }
        }
    } else {
        return fail("not a PSF font");
    }
    // A table that is present but empty is still passed, so its codes count as missing rather than
    // falling back to glyph order.
    CharacterFont font = fontFrom(d, glyphStart, glyphCount, glyphSize, haveTable ? &unicode : nullptr);
    // A blank cell needs no glyph.
    font.present[0] = true;
    return font;
}

void fillMissingGlyphs(CharacterFont& font, const CharacterFont& other) {
    for (std::size_t c = 0; c < 256; ++c) {
        if (!font.present[c] && other.present[c]) {
            font.glyphs[c] = other.glyphs[c];
            font.present[c] = true;
        }
    }
    // Appended even if no glyph was copied; the separator is left out when the source was empty.
    font.source += (font.source.empty() ? "" : " + ") + other.source;
}

const std::vector<std::string>& pictureFontCandidates() {
    static const std::vector<std::string> paths = [] {
        // Debian's console-setup fonts; of its 8x16 ones FullGreek-VGA16 covers CP437 best
        // (all but two glyphs, which Uni2-VGA16 supplies under neighbouring code points).
        const char* folders[] = {"/usr/share/consolefonts/", "/usr/share/kbd/consolefonts/",
                                 "/usr/lib/kbd/consolefonts/"};
        const char* names[] = {"FullGreek-VGA16.psf.gz", "Uni2-VGA16.psf.gz", "Lat15-VGA16.psf.gz",
                               "default8x16.psfu.gz", "default8x16.psf.gz"};
        // Names form the outer loop, so a better font in the last folder comes before a lesser one
        // in the first: 5 names in 3 folders give 15 paths.
        std::vector<std::string> out;
        for (const char* n : names)
            for (const char* f : folders) out.push_back(std::string(f) + n);
        return out;
    }();
    return paths;
}

const CharacterFont* pictureFont() {
    // A failed search is remembered too: later calls return nullptr without looking again. The
    // returned pointer refers to this static, so callers do not own it.
    static const std::optional<CharacterFont> font = []() -> std::optional<CharacterFont> {
        std::optional<CharacterFont> result;
        for (const std::string& path : pictureFontCandidates()) {
            // Tested before reading, so no further file is opened once every code has a glyph.
            if (result && result->missing() == 0) break;
            auto bytes = readFile(path);
            if (!bytes) continue;
            auto f = parsePsfFont(*bytes);
            if (!f) continue;
            // Set before merging, because fillMissingGlyphs copies it into the combined source.
            f->source = path;
            if (!result)
                result = std::move(f);
            else
                fillMissingGlyphs(*result, *f);
        }
        return result;
    }();
    return font ? &*font : nullptr;
}

}  // namespace qelt
