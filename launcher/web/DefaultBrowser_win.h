#pragma once
// The one way out of the web panel: an address the panel does not show itself goes to the
// user's default browser, by the rules of LinkPolicy.h. Window thread only.
#include <string>

// Opens uri in the default browser when it is a web address and no other address was handed
// over within the last second; anything else is dropped. True when it was handed over.
bool OpenInDefaultBrowser(const std::wstring& uri);
