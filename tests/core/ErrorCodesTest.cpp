/*
 * Pins the fixed tables that turn numbers into results and text: result codes to names, errno
 * values to result codes, and errno values to messages. The cases include numbers outside each
 * table, which must still give a defined answer.
 */
#include "core/ErrorCodes.h"
#include "core/ErrnoText.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace ErrorCodes;

TEST(ResultNames, NamesFollowTheNumbering)
{
    // 38 is the last result, so 39 is the first number past the end. A result added after it
    // changes that row and the loop bounds of the next test.
    const struct { int value; const char* name; } cases[] = {
        {0, "resOK"}, {2, "resInternalError"}, {4, "resUnhandledOSError"}, {15, "resNotReady"},
        {23, "resInvalidRequestType"}, {31, "resSharingViolation"}, {33, "resNotSupported"},
        {37, "resNameTooLong"}, {38, "resUnsupportedDevice"},
        {39, "<Unknown>"}, {-1, "<Unknown>"}, {1000, "<Unknown>"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(resultName(static_cast<EResult>(c.value)), c.name) << c.value;
}

TEST(ResultNames, EveryResultHasItsOwnName)
{
    // Compares each pair once. Two results left without a name would both give "<Unknown>" and
    // fail here.
    for (int i = 0; i <= resUnsupportedDevice; ++i)
        for (int j = i + 1; j <= resUnsupportedDevice; ++j)
            EXPECT_STRNE(resultName(static_cast<EResult>(i)), resultName(static_cast<EResult>(j)));
}

TEST(MapErrno, SystemErrorsMapToResults)
{
    // Errno 0 means no error, yet it maps to resInternalError and not to resOK, so a caller must
    // not pass it to ask whether a call succeeded. ENOENT and ENOTDIR stay apart, and EOPNOTSUPP
    // gives resInvalidRequestType, not resNotSupported.
    const struct { int error; EResult result; } cases[] = {
        {0, resInternalError},
        {EPERM, resAccessDenied}, {EACCES, resAccessDenied},
        {ENOENT, resNotFound}, {ENOTDIR, resDirectoryNotFound},
        {ENOMEDIUM, resNotReady}, {ENODEV, resNotReady}, {ENXIO, resNotReady},
        {EBUSY, resSharingViolation}, {ETXTBSY, resSharingViolation},
        {EINVAL, resInvalidParameter},
        {ENOTTY, resInvalidRequestType}, {EOPNOTSUPP, resInvalidRequestType}, {ENOSYS, resInvalidRequestType},
        {ENOSPC, resOutOfSpace}, {EDQUOT, resOutOfSpace}, {EFBIG, resOutOfSpace},
        {ETIMEDOUT, resTimeout}, {EIO, resIOError}, {EREMOTEIO, resIOError},
        {EROFS, resReadOnly}, {EEXIST, resAlreadyExists}, {ENOTEMPTY, resNotEmpty},
        {ENAMETOOLONG, resNameTooLong},
        // everything else, however odd the number
        {EAGAIN, resUnhandledOSError}, {EPIPE, resUnhandledOSError}, {-5, resUnhandledOSError},
        {100000, resUnhandledOSError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapErrno(c.error), c.result) << "errno " << c.error << " gave " << resultName(mapErrno(c.error));
}

TEST(MapErrno, PredicatesAgreeWithTheMapping)
{
    // Each predicate gets one errno from its own group in the mapping and one from outside it:
    // ENOMEDIUM maps to resNotReady, EIO to resIOError.
    EXPECT_TRUE(isNotReadyError(ENOMEDIUM));
    EXPECT_FALSE(isNotReadyError(EIO));
    EXPECT_TRUE(isNotSupportedError(ENOTTY));
    EXPECT_FALSE(isNotSupportedError(EINVAL));
    EXPECT_TRUE(isAlreadyExistsError(EEXIST));
    EXPECT_FALSE(isAlreadyExistsError(0));
}

TEST(ErrnoText, NumberAndSystemText)
{
    // The numbers are those of Linux and the wording is the C library's untranslated text.
    // errnoText() puts the number in front and the message in brackets, while errnoMessage() gives
    // the message alone.
    const struct { int error; const char* text; const char* message; } cases[] = {
        {EACCES, "13 (Permission denied)", "Permission denied"},
        {ENOENT, "2 (No such file or directory)", "No such file or directory"},
        {ENOSPC, "28 (No space left on device)", "No space left on device"},
        // a number the system has no text for still names itself
        {100000, "100000 (Unknown error 100000)", "Unknown error 100000"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utils::errnoText(c.error), c.text);
        EXPECT_EQ(Utils::errnoMessage(c.error), c.message);
    }
}
