#pragma once
// Recovery records: the pre-setup state of every value the setup changes, kept under the
// tool's own registry key so that undo can take out exactly what setup added.
#include "fontsetup/RegistryValue.h"

inline constexpr wchar_t kRecordFormat[] = L"Format";
inline constexpr wchar_t kRecordRegistration[] = L"Original font registration";
inline constexpr wchar_t kRecordMsGothic[] = L"Original MS Gothic";
inline constexpr wchar_t kRecordMeiryo[] = L"Original Meiryo";
inline constexpr wchar_t kRecordOwnedFontFile[] = L"Owned font file";

// The records' layout version, written last: its presence marks the records complete.
inline constexpr wchar_t kRecordFormatVersion[] = L"1";

// A REG_BINARY value: the original's type as 4 bytes little-endian, then its data.
RegistryValue EncodeRecoveryRecord(const RegistryValue& original);
// The original value of a record; throws Failure unless the record is REG_BINARY and holds
// at least the 4 type bytes.
RegistryValue DecodeRecoveryRecord(const RegistryValue& record);
