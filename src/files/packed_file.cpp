/*
 * Peels gzip, bzip2 and zip layers off a file held in memory. Each round of unpackLayers judges
 * the current bytes and name with packingOf, hands the bytes to the matching unpacker, and puts
 * the result and its new name in their place for the next round. The rounds end at data that is
 * not packed or at the first error, so callers must look at the error before they use the bytes.
 */
#include "files/packed_file.h"

#include <optional>

#include "files/bzip2.h"
#include "files/files.h"
#include "files/gzip.h"
#include "files/zip.h"
#include "tables/text.h"

namespace qelt {

namespace {

enum class Packing { None, Gzip, Bzip2, Zip };

// The extension is passed in upper case with its dot, as only the name's tail is folded. A name
// that is nothing but the extension, such as ".gz", does not match.
bool endsWith(const std::string& name, std::string_view extension) {
    return name.size() > extension.size() &&
           toUpper(std::string_view(name).substr(name.size() - extension.size())) == extension;
}

// The order decides when bytes and name disagree: zip bytes named "game.gz" count as gzip and fail
// in gunzip.
Packing packingOf(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (isGzip(bytes) || endsWith(name, ".GZ")) return Packing::Gzip;
    if (isBzip2(bytes) || endsWith(name, ".BZ2")) return Packing::Bzip2;
    if (isZip(bytes) || endsWith(name, ".ZIP")) return Packing::Zip;
    return Packing::None;
}

std::string withoutExtension(const std::string& name, std::string_view extension) {
    return endsWith(name, extension) ? name.substr(0, name.size() - extension.size()) : name;
}

}  // namespace

bool packedLayer(std::span<const std::uint8_t> data, const std::string& name) {
    return packingOf(data, name) != Packing::None;
}

UnpackedFile unpackLayers(std::span<const std::uint8_t> data, const std::string& name,
                          const std::function<bool(const std::string&)>& wanted) {
    UnpackedFile out;
    out.name = name;
    if (data.empty()) {
        out.error = "the file is empty";
        return out;
    }
    out.bytes.assign(data.begin(), data.end());
    for (;;) {
        const Packing packing = packingOf(out.bytes, out.name);
        if (packing == Packing::None) return out;
        // Tested before unpacking: eight layers around plain data pass, a ninth is refused.
        if (out.layers == MOST_PACKED_LAYERS) {
            out.error = "it is packed more than " + std::to_string(MOST_PACKED_LAYERS) + " times over";
            out.bytes.clear();
            return out;
        }
        std::string problem;
        std::optional<std::vector<std::uint8_t>> inside;
        const char* kind = "";
        switch (packing) {
            case Packing::Gzip:
                kind = "gzip";
                inside = gunzip(out.bytes, LARGEST_UNPACKED, &problem);
                // Without this the next round would take the unpacked bytes for gzip again by
                // their name.
                out.name = withoutExtension(out.name, ".GZ");
                break;
            case Packing::Bzip2:
                kind = "bzip2";
                inside = bunzip2(out.bytes, LARGEST_UNPACKED, &problem);
                out.name = withoutExtension(out.name, ".BZ2");
                break;
            case Packing::Zip:
                kind = "zip";
                if (std::optional<ZipMember> member =
                        unzipMember(out.bytes, LARGEST_UNPACKED, wanted, &problem)) {
                    inside = std::move(member->bytes);
                    // The member's own name drives the next round, so a "game.z80.gz" inside the
                    // zip is unpacked too.
                    out.name = baseName(member->name);
                }
                break;
            case Packing::None:
                break;
        }
        if (!inside) {
            out.error = problem;
            out.bytes.clear();
            return out;
        }
        ++out.layers;
        out.bytes = std::move(*inside);
        if (out.bytes.empty()) {
            out.error = std::string("the ") + kind + " data holds nothing";
            return out;
        }
    }
}

}  // namespace qelt
