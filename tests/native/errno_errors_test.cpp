// The Win32 errors the Linux stand-in reports for C library failures.
#include "errno_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "case_name.h"

namespace {

// One row of the table: an errno value and the Win32 error win32ErrorFromErrno must give for it,
// with what labelling the row in test names and in failure output.
struct ErrnoCase {
    const char* what;
    int error;
    DWORD expected;
};
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << c.what; }

class Win32ErrorFromErrno : public testing::TestWithParam<ErrnoCase> {};

TEST_P(Win32ErrorFromErrno, GivesTheErrorWin32GivesForTheSameCause) {
    EXPECT_EQ(win32ErrorFromErrno(GetParam().error), GetParam().expected);
}

// Several causes share one Win32 error: EACCES and EPERM both give ERROR_ACCESS_DENIED, EMFILE and
// ENFILE give ERROR_TOO_MANY_OPEN_FILES, and four stale or remote failures give
// ERROR_UNEXP_NET_ERR. ENOENT gives ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND, which the next
// test relies on, and EDOM stands for any value the table does not name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Win32ErrorFromErrno,
    testing::Values(ErrnoCase{"missing", ENOENT, ERROR_PATH_NOT_FOUND},
                    ErrnoCase{"no permission", EACCES, ERROR_ACCESS_DENIED},
                    ErrnoCase{"not permitted", EPERM, ERROR_ACCESS_DENIED},
                    ErrnoCase{"not a directory", ENOTDIR, ERROR_DIRECTORY},
                    ErrnoCase{"name too long", ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
                    ErrnoCase{"out of memory", ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
                    ErrnoCase{"descriptors used up", EMFILE, ERROR_TOO_MANY_OPEN_FILES},
                    ErrnoCase{"system descriptors used up", ENFILE, ERROR_TOO_MANY_OPEN_FILES},
                    ErrnoCase{"link loop", ELOOP, ERROR_CANT_RESOLVE_FILENAME},
                    ErrnoCase{"io error", EIO, ERROR_READ_FAULT},
                    ErrnoCase{"corrupt file system", EUCLEAN, ERROR_FILE_CORRUPT},
                    ErrnoCase{"stale handle", ESTALE, ERROR_UNEXP_NET_ERR},
                    ErrnoCase{"not connected", ENOTCONN, ERROR_UNEXP_NET_ERR},
                    ErrnoCase{"timed out", ETIMEDOUT, ERROR_UNEXP_NET_ERR},
                    ErrnoCase{"remote io error", EREMOTEIO, ERROR_UNEXP_NET_ERR},
                    ErrnoCase{"anything else", EDOM, ERROR_GEN_FAILURE}),
    caseName<ErrnoCase>);

// The listing takes ERROR_FILE_NOT_FOUND from the first search for an empty result and
// ERROR_NO_MORE_FILES from a later one for the end: no failure may read as either.
TEST(Win32ErrorFromErrno, NoFailureReadsAsNothingFoundOrTheEnd) {
    // Every value from 0 to 255 is tried, including 0 and numbers no errno names, and strerror
    // labels the value whose check fails.
    for (int error = 0; error < 256; ++error) {
        const DWORD win32 = win32ErrorFromErrno(error);
        EXPECT_NE(win32, ERROR_FILE_NOT_FOUND) << std::strerror(error);
        EXPECT_NE(win32, ERROR_NO_MORE_FILES) << std::strerror(error);
        // Even error 0 must come back as some failure code, never as ERROR_SUCCESS.
        EXPECT_NE(win32, ERROR_SUCCESS) << std::strerror(error);
    }
}

}  // namespace
