/*
 * Packs a registry value into a REG_BINARY record, type first, and unpacks it again, so that the
 * original type survives being stored as binary.
 */
#include "fontsetup/RecoveryRecord.h"

#include "common/ByteReader.h"
#include "fontsetup/Failure.h"

RegistryValue EncodeRecoveryRecord(const RegistryValue& original) {
    RegistryValue record;
    record.type = kRegistryBinary;
    AppendU32(record.data, original.type);
    AppendBytes(record.data, original.data.data(), original.data.size());
    return record;
}

RegistryValue DecodeRecoveryRecord(const RegistryValue& record) {
    ByteReader reader(record.data);
    RegistryValue original;
    if (record.type != kRegistryBinary || !reader.ReadU32(original.type)) {
        throw Failure(L"Font setup recovery record is incomplete. No existing setting was replaced.");
    }
    // All bytes after the type are the data, so a four-byte record gives an original with empty
    // data.
    reader.ReadBytes(reader.Remaining(), original.data);
    return original;
}
