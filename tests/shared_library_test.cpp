// The loader of the libraries opened on first use: what it finds, and that what it says
// when it cannot open one names the library really missing.
#include "files/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/libpng_library.h"

namespace qelt {
namespace {

// A test library's one function, in the shape of the program's libraries.
struct Inner {
    int (*qelt_test_inner_answer)() = nullptr;
};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(SharedLibrary, FindsTheNamesOfALibrary) {
    SharedLibrary library(QELT_TEST_INNER_LIBRARY);
    Inner f;
    library.find(f.qelt_test_inner_answer, "qelt_test_inner_answer");
    ASSERT_EQ(library.problem(), "");
    ASSERT_NE(f.qelt_test_inner_answer, nullptr);
    EXPECT_EQ(f.qelt_test_inner_answer(), 42);
}

TEST(SharedLibrary, SaysWhatTheLoaderSaid) {
    // The library needs one that cannot be found: the message names that one.
    SharedLibrary outer(QELT_TEST_OUTER_LIBRARY);
    EXPECT_TRUE(startsWith(outer.problem(), "libqelt_test_inner.so: cannot open shared object file"))
        << outer.problem();
    int (*answer)() = nullptr;
    outer.find(answer, "qelt_test_outer_answer");
    EXPECT_EQ(answer, nullptr);

    SharedLibrary missing("libqelt_no_such_library.so.1");
    EXPECT_TRUE(startsWith(missing.problem(), "libqelt_no_such_library.so.1: cannot open shared object file"))
        << missing.problem();

    // A required name that is not there makes the library unusable; an optional one does not.
    SharedLibrary inner(QELT_TEST_INNER_LIBRARY);
    int (*none)() = nullptr;
    inner.find(none, "qelt_test_no_such_function", false);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(inner.problem(), "");
    inner.find(none, "qelt_test_no_such_function");
    EXPECT_NE(inner.problem().find("qelt_test_no_such_function"), std::string::npos) << inner.problem();
}

TEST(SharedLibrary, MessageNamesThePackageOnlyForTheLibraryItself) {
    struct Case {
        const char* problem;
        const char* message;
    } cases[] = {
        {"libpng16.so.16: cannot open shared object file: No such file or directory",
         "libpng16.so.16 (Debian package libpng16-16) cannot be loaded: libpng16.so.16: cannot open shared "
         "object file: No such file or directory"},
        {"libz.so.1: cannot open shared object file: No such file or directory",
         "libpng16.so.16 cannot be loaded: libz.so.1: cannot open shared object file: No such file or "
         "directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(cannotLoad(LIBPNG_FILE, LIBPNG_PACKAGE, c.problem), c.message);
}

TEST(SharedLibrary, LibPngOpensHere) {
    std::string problem = "unset";
    EXPECT_NE(libPng(&problem), nullptr) << problem;
    EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace qelt
