// Writes the demo snapshots DEMO.SNA and DEMO.Z80 into the folder given (examples/ by
// default). Their content is built in tests/fixtures/demo.cpp.
#include <cstdio>
#include <exception>
#include <string>

#include <stdexcept>

#include "annotations/description_file.h"
#include "fixtures/demo.h"

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "examples";
    try {
        fx::writeBytes(folder + "/DEMO.SNA", fx::demoSna());
        fx::writeBytes(folder + "/DEMO.Z80", fx::demoZ80());
        std::string error = qelt::saveDescriptionFile(fx::demoAnnotations(), folder + "/DEMO.dsc");
        if (!error.empty()) throw std::runtime_error("DEMO.dsc: " + error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_make_demo: %s\n", e.what());
        return 1;
    }
    std::printf("wrote DEMO.SNA, DEMO.Z80 and DEMO.dsc in %s\n", folder.c_str());
    return 0;
}
