/*
 * Closing rules for the Windows handle kinds, each a pair made of a function giving the invalid
 * value and a function closing a handle, joined by Basic into the trait that UniqueHandle takes.
 * Basic::Close keeps the thread's last error across the close. ScopedSelectObject undoes a GDI
 * selection, and ComPtr holds one COM reference.
 */
#pragma once
// Owners for the Windows handle kinds the programs use. Closing keeps the thread's
// last-error value, so that a failure path can read it after its handles are gone.
#include <windows.h>
#include <winhttp.h>
#include <bcrypt.h>

#include "common/UniqueHandle.h"

namespace handle_traits {

// A trait supplies Type, Invalid and Close; the invalid value comes from a function because values
// such as INVALID_HANDLE_VALUE are casts, which cannot be constant expressions.
template <typename T, T (*InvalidValue)(), void (*CloseFunction)(T)>
struct Basic {
    using Type = T;
    static Type Invalid() { return InvalidValue(); }
    static void Close(Type value) {
        // Saved so that a failure path closing its handles on the way out still reads the error of
        // the call that failed.
        DWORD saved = GetLastError();
        CloseFunction(value);
        SetLastError(saved);
    }
};

inline HANDLE NullHandle() { return nullptr; }
// CreateFileW reports failure with INVALID_HANDLE_VALUE rather than null, so file handles need
// their own invalid value.
inline HANDLE InvalidFileHandle() { return INVALID_HANDLE_VALUE; }
inline void CloseKernel(HANDLE h) { CloseHandle(h); }
inline HKEY NullKey() { return nullptr; }
inline void CloseKey(HKEY key) { RegCloseKey(key); }
inline HINTERNET NullInternet() { return nullptr; }
inline void CloseInternet(HINTERNET h) { WinHttpCloseHandle(h); }
inline HMODULE NullModule() { return nullptr; }
inline void ReleaseModule(HMODULE module) { FreeLibrary(module); }
inline HGDIOBJ NullGdi() { return nullptr; }
inline void DeleteGdi(HGDIOBJ object) { DeleteObject(object); }
inline HDC NullDc() { return nullptr; }
inline void DeleteMemoryDc(HDC dc) { DeleteDC(dc); }
inline HICON NullIcon() { return nullptr; }
inline void DestroyIconHandle(HICON icon) { DestroyIcon(icon); }
inline HHOOK NullHook() { return nullptr; }
inline void Unhook(HHOOK hook) { UnhookWindowsHookEx(hook); }
inline BCRYPT_ALG_HANDLE NullAlgorithm() { return nullptr; }
inline void CloseAlgorithm(BCRYPT_ALG_HANDLE h) { BCryptCloseAlgorithmProvider(h, 0); }
inline BCRYPT_HASH_HANDLE NullHash() { return nullptr; }
inline void DestroyHash(BCRYPT_HASH_HANDLE h) { BCryptDestroyHash(h); }
// FindFirstFileW also fails with INVALID_HANDLE_VALUE, not null.
inline HANDLE NullFind() { return INVALID_HANDLE_VALUE; }
inline void CloseFind(HANDLE h) { FindClose(h); }
inline LPWSTR NullGlobalString() { return nullptr; }
inline void FreeGlobalString(LPWSTR text) { GlobalFree(text); }

}  // namespace handle_traits

using UniqueKernelHandle = UniqueHandle<handle_traits::Basic<HANDLE, handle_traits::NullHandle, handle_traits::CloseKernel>>;
using UniqueFileHandle = UniqueHandle<handle_traits::Basic<HANDLE, handle_traits::InvalidFileHandle, handle_traits::CloseKernel>>;
using UniqueRegistryKey = UniqueHandle<handle_traits::Basic<HKEY, handle_traits::NullKey, handle_traits::CloseKey>>;
using UniqueInternetHandle = UniqueHandle<handle_traits::Basic<HINTERNET, handle_traits::NullInternet, handle_traits::CloseInternet>>;
using UniqueModule = UniqueHandle<handle_traits::Basic<HMODULE, handle_traits::NullModule, handle_traits::ReleaseModule>>;
using UniqueGdiObject = UniqueHandle<handle_traits::Basic<HGDIOBJ, handle_traits::NullGdi, handle_traits::DeleteGdi>>;
using UniqueMemoryDc = UniqueHandle<handle_traits::Basic<HDC, handle_traits::NullDc, handle_traits::DeleteMemoryDc>>;
using UniqueIcon = UniqueHandle<handle_traits::Basic<HICON, handle_traits::NullIcon, handle_traits::DestroyIconHandle>>;
using UniqueHook = UniqueHandle<handle_traits::Basic<HHOOK, handle_traits::NullHook, handle_traits::Unhook>>;
using UniqueAlgorithmHandle = UniqueHandle<handle_traits::Basic<BCRYPT_ALG_HANDLE, handle_traits::NullAlgorithm, handle_traits::CloseAlgorithm>>;
using UniqueHashHandle = UniqueHandle<handle_traits::Basic<BCRYPT_HASH_HANDLE, handle_traits::NullHash, handle_traits::DestroyHash>>;
using UniqueFindHandle = UniqueHandle<handle_traits::Basic<HANDLE, handle_traits::NullFind, handle_traits::CloseFind>>;
// A string that a system function allocated with GlobalAlloc for the caller (the WinHTTP
// proxy settings).
using UniqueGlobalString =
    UniqueHandle<handle_traits::Basic<LPWSTR, handle_traits::NullGlobalString, handle_traits::FreeGlobalString>>;

// Selects a GDI object into a device context for the scope and selects the previous one
// back when the scope ends, before the context or the object may be deleted.
class ScopedSelectObject {
public:
    // SelectObject returns the object that was selected before, or null or HGDI_ERROR on failure;
    // the destructor checks that value.
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
    ~ScopedSelectObject() {
        // If the first selection failed, there is nothing valid to put back, so nothing is
        // selected.
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer that releases its reference.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    // A copy shares the interface and adds its own reference.
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
    // Taking other by value lets one operator serve both copy and move; after the swap, other's
    // destructor releases the old pointer, so assigning a pointer to itself is harmless.
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // The old reference is released first, so passing Put() to a call that fills an out pointer
    // does not leak it.
    Interface** Put() {
        Reset();
        return &pointer_;
    }
    void Reset() {
        if (pointer_) pointer_->Release();
        pointer_ = nullptr;
    }
    // Takes a reference that the caller already owns.
    void Attach(Interface* pointer) {
        // No AddRef is made; Reset or the destructor releases that reference later.
        Reset();
        pointer_ = pointer;
    }

private:
    Interface* pointer_ = nullptr;
};
