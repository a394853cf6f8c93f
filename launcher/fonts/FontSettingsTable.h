#pragma once
// The client reads its default interface fonts from four rows of "strtable.csv"
// (FONT_DEFAULT_0 to FONT_DEFAULT_3). Rows that name the fallback font "Varkon RYN Unicode"
// directly are rewritten to name the Japanese system fonts it is linked to, so that Windows
// font linking supplies the characters those fonts lack.
#include <cstdint>
#include <string>
#include <vector>

// Rewrites the font rows of a whole table. out is cleared at entry and filled only on
// success; it may equal the input byte for byte when no row names the fallback font.
// On failure error holds the message for the user and input is unchanged.
bool RewriteFontSettingsTable(const std::vector<uint8_t>& input, std::vector<uint8_t>& out, std::wstring& error);
