#pragma once
// Finding the WebView2 loader library: beside the launcher, or extracted from the launcher's
// own resource 301 into the launcher data folder.
#include <windows.h>

#include <string>

#include "launcher/web/WebView2Interfaces_win.h"

// The loader beside the launcher, and the copy extracted from resource 301.
extern const wchar_t kWebView2LoaderFileName[];
extern const wchar_t kExtractedLoaderFileName[];
constexpr int kWebView2LoaderResource = 301;

// HRESULT_FROM_WIN32: the code itself when it is 0 or negative, else 0x8007xxxx.
HRESULT HResultFromWindowsError(DWORD error);

// True only when RtlGetVersion reports Windows 10 or later; read from ntdll so that no
// compatibility manifest changes the answer.
bool IsWebView2Supported();

// The loader's CreateCoreWebView2EnvironmentWithOptions, or null with the reason in error.
// A loaded loader stays loaded for the rest of the process.
CreateCoreWebView2EnvironmentWithOptionsFunction LoadWebView2Loader(HRESULT& error);

// %LOCALAPPDATA%\Varkon\RYN Launcher, created when missing.
bool GetLauncherDataFolder(std::wstring& folder, HRESULT& error);
// Creates the folder; an existing one is success.
bool EnsureDirectory(const std::wstring& path, HRESULT& error);
// Writes resource 301 afresh to the launcher data folder as "WebView2Loader-x86.dll".
bool ExtractLoader(std::wstring& path, HRESULT& error);
