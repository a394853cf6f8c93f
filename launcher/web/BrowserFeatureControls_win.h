#pragma once
// The protections a browser process turns on for itself, turned on for the launcher before it
// hosts the legacy browser control: without them the control runs a page with the rights of a
// program on the local machine (zone elevation, local-machine script, unrestricted windows,
// downloads, MIME sniffing and every registered protocol).
//
// Enables the controls for this process through urlmon.dll, loaded from the system folder, and
// the per-program value for script in the local-machine zone, which has no process switch.
// Every failure is ignored: the control then runs with the system's defaults.
void EnableBrowserFeatureControls();

// Where the per-program feature values live under HKEY_CURRENT_USER, one key per feature.
extern const wchar_t kFeatureControlKey[];
