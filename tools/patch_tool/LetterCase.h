#pragma once
// Names that differ only in letter case: the launcher compares entry names byte for byte,
// so a patch that spells an entry's name in other letters adds a second entry instead of
// replacing the first, and the game goes on reading the old one.
#include <string>

// The UTF-8 name with its letters in small case (Basic Latin, Latin-1, Latin Extended-A,
// Greek and Cyrillic, which cover the names games use); other bytes unchanged.
std::string FoldLetterCase(const std::string& name);
