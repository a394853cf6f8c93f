#pragma once
// The recovery records in the registry and the undo operation that uses them.
#include <windows.h>

#include <string>

#include "fontsetup/RegistryValue.h"
#include "fontsetup/SetupEnvironment_win.h"

// First run (no "Format"): records the given pre-setup values and whether the font file
// existed, "Format" last, then flushes. Later runs only check the existing records.
void WriteOrCheckRecoveryRecords(HKEY records, const RegistryValue& registration, const RegistryValue& msGothic,
                                 const RegistryValue& meiryo, bool fontFileExisted,
                                 const SetupEnvironment& environment = SetupEnvironment());

// The pre-setup value that a record holds; throws Failure for a missing or damaged record.
RegistryValue ReadRecoveryRecord(HKEY records, const std::wstring& name);

// Takes out the links that setup added; returns the text to show. Throws Failure.
std::wstring UndoFontFallback();
std::wstring UndoFontFallback(const SetupEnvironment& environment);
