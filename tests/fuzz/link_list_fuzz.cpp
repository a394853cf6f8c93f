// Font-link values and recovery records come from a registry other programs write.
#include <cstdlib>

#include "fontsetup/Failure.h"
#include "fontsetup/LinkList.h"
#include "fontsetup/RecoveryRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegistryValue value{kRegistryMultiString, std::vector<uint8_t>(data, data + size)};
    try {
        LinkList list = ParseLinkList(value);
        if (ParseLinkList(SerializeLinkList(list)) != list) abort();
    } catch (const Failure&) {
    }
    try {
        ParseLinkList(DecodeRecoveryRecord(RegistryValue{kRegistryBinary, value.data}));
    } catch (const Failure&) {
    }
    return 0;
}
