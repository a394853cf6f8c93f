/*
 * Tests recovery records, which keep a registry value so that it can be restored later. The
 * encoded record is a type 3 value whose data are the original type as four little-endian bytes
 * followed by the original data. Decoding must give back the original value. Records that are not
 * type 3, or that are shorter than four bytes, are refused as incomplete. The file also checks
 * string values and the formatting of Windows error codes in Failure messages.
 */
#include "fontsetup/RecoveryRecord.h"

#include <gtest/gtest.h>

#include "fontsetup/Failure.h"

namespace {

const wchar_t kIncomplete[] = L"Font setup recovery record is incomplete. No existing setting was replaced.";

std::wstring DecodeError(const RegistryValue& record) {
    try {
        DecodeRecoveryRecord(record);
    } catch (const Failure& failure) {
        return failure.Message();
    }
    return L"<decoded>";
}

TEST(RecoveryRecord, StoresTheTypeThenTheData) {
    struct Case {
        const char* name;
        RegistryValue original;
        std::vector<uint8_t> record;
    };
    const Case cases[] = {
        {"absent value", RegistryValue(), {0, 0, 0, 0}},
        {"string", StringRegistryValue(L"Ab"), {1, 0, 0, 0, 'A', 0, 'b', 0, 0, 0}},
        {"link list", RegistryValue{7, {'a', 0, 0, 0}}, {7, 0, 0, 0, 'a', 0, 0, 0}},
        {"large type", RegistryValue{0x01020304, {9}}, {4, 3, 2, 1, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryValue record = EncodeRecoveryRecord(c.original);
        EXPECT_EQ(record, (RegistryValue{3, c.record}));
        EXPECT_EQ(DecodeRecoveryRecord(record), c.original);
    }
}

TEST(RecoveryRecord, RefusesShortOrMistypedRecords) {
    // Three bytes cannot hold the type, so this record is refused.
    EXPECT_EQ(DecodeError(RegistryValue{3, {0, 0, 0}}), kIncomplete);
    EXPECT_EQ(DecodeError(RegistryValue{3, {}}), kIncomplete);
    EXPECT_EQ(DecodeError(RegistryValue()), kIncomplete);
    // Four bytes are enough only for type 3; types 1 and 4 are refused even with a well-formed
    // body.
    EXPECT_EQ(DecodeError(RegistryValue{1, {0, 0, 0, 0}}), kIncomplete);
    EXPECT_EQ(DecodeError(RegistryValue{4, {0, 0, 0, 0}}), kIncomplete);
}

TEST(RecoveryRecord, StringValuesCarryTheirTerminatingZero) {
    // A string value is type 1, with a zero unit after its text: L"1" becomes '1', 0, 0, 0, and
    // L"" becomes two zero bytes.
    EXPECT_EQ(StringRegistryValue(L"1"), (RegistryValue{1, {'1', 0, 0, 0}}));
    EXPECT_EQ(StringRegistryValue(L""), (RegistryValue{1, {0, 0}}));
    // Equality compares both the type and the data.
    EXPECT_NE(StringRegistryValue(L"1"), (RegistryValue{2, {'1', 0, 0, 0}}));
    EXPECT_NE(StringRegistryValue(L"1"), (RegistryValue{1, {'1', 0}}));
}

TEST(SetupFailure, WindowsErrorsAreAppendedAsSignedDecimal) {
    // Code 0 throws nothing.
    EXPECT_NO_THROW(ThrowIfWin32Error(0, L"Cannot read font setting"));
    struct Case {
        int32_t code;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {5, L"Cannot read font setting (Windows error 5)."},
        {1450, L"Cannot read font setting (Windows error 1450)."},
        {static_cast<int32_t>(0x80070005u), L"Cannot read font setting (Windows error -2147024891)."},
        {-1, L"Cannot read font setting (Windows error -1)."},
    };
    for (const Case& c : cases) {
        try {
            ThrowIfWin32Error(c.code, L"Cannot read font setting");
            // Reached only if no Failure was thrown.
            ADD_FAILURE() << "no failure for " << c.code;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Message(), c.expected);
        }
    }
}

}  // namespace
