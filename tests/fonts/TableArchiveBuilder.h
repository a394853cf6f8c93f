#pragma once
// Builds a client archive pair (index and data bytes) of stored entries, and the string
// tables that the font preparation works on.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace table_archive {

struct Entry {
    std::string name;
    std::string content;  // stored unpacked; must not be empty
};

inline void AppendWord(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// index bytes first, data bytes second.
inline std::pair<std::string, std::string> BuildPair(const std::vector<Entry>& entries) {
    std::string data;
    std::string items;
    std::string names;
    AppendWord(names, static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        AppendWord(items, static_cast<uint32_t>(data.size()));
        AppendWord(items, static_cast<uint32_t>(entry.content.size()));
        AppendWord(items, static_cast<uint32_t>(entry.content.size()));
        data += entry.content;
        names += entry.name;
        names.push_back('\0');
    }
    std::string index;
    AppendWord(index, static_cast<uint32_t>(data.size()));
    AppendWord(index, static_cast<uint32_t>(names.size()));
    AppendWord(index, static_cast<uint32_t>(names.size()));
    data += names;
    return {index + items, data};
}

// A Shift-JIS string table whose four font rows hold values; CRLF endings.
inline std::string StringTable(const std::string& fontValue) {
    std::string table = "ID,TEXT\r\nUI_OK,\"OK\"\r\n";
    for (int row = 0; row < 4; ++row) table += "FONT_DEFAULT_" + std::to_string(row) + "," + fontValue + "\r\n";
    return table + "UI_CANCEL,\"Cancel\"\r\n";
}

inline std::string FallbackFontTable() { return StringTable("\"Varkon RYN Unicode\""); }
inline std::string ArialTable() { return StringTable("\"Arial\""); }

// What the font preparation makes of FallbackFontTable().
inline std::string SystemFontTable() {
    std::string table = "ID,TEXT\r\nUI_OK,\"OK\"\r\n";
    table += "FONT_DEFAULT_0,\"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E\"\r\n";
    for (int row = 1; row < 4; ++row) {
        table += "FONT_DEFAULT_" + std::to_string(row) + ",\"\x83\x81\x83\x43\x83\x8A\x83\x49\"\r\n";
    }
    return table + "UI_CANCEL,\"Cancel\"\r\n";
}

// A table archive as the client ships it: a few entries around "strtable.csv".
inline std::pair<std::string, std::string> ClientTablePair(const std::string& table) {
    return BuildPair({{"item.csv", "ID,NAME\r\n1,Sword\r\n"}, {"strtable.csv", table}, {"skill.csv", "ID\r\n7\r\n"}});
}

}  // namespace table_archive
