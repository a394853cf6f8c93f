#include "fontsetup/InstanceLock_win.h"

#include <aclapi.h>
#include <sddl.h>

#include "fontsetup/SetupNames.h"

namespace {

// Owner Administrators; full access for Administrators and SYSTEM only, nothing inherited.
const wchar_t kInstanceMutexSecurity[] = L"O:BAD:P(A;;GA;;;BA)(A;;GA;;;SY)";

// Whether the mutex was made by an elevated process: owned by Administrators or SYSTEM.
bool OwnedByAdministrators(HANDLE mutex) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    auto release = MakeScopeExit([descriptor] { LocalFree(descriptor); });
    return owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid));
}

}  // namespace

bool InstanceLock::Acquire() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstanceMutexSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    auto release = MakeScopeExit([descriptor] { LocalFree(descriptor); });
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};

    SetLastError(ERROR_SUCCESS);
    mutex_.reset(CreateMutexW(&attributes, TRUE, kInstanceMutexName));
    const DWORD created = GetLastError();
    if (mutex_ && created != ERROR_ALREADY_EXISTS) {
        owned_ = true;
        return true;
    }
    // An instance of the tool would have let an elevated process in (its DACL grants
    // Administrators everything); a name we may not open, or one that Administrators do not
    // own, was made by someone else.
    const bool otherInstance = mutex_ ? OwnedByAdministrators(mutex_.get()) : created != ERROR_ACCESS_DENIED;
    mutex_.reset();
    return !otherInstance;
}

InstanceLock::~InstanceLock() {
    if (owned_) ReleaseMutex(mutex_.get());
}
