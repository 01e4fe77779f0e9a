#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A catalogue is a list of display names in the order the platform gave
// them, plus a table from each name to what it stands for in the engine's
// terms: a pair of unsigned numbers.
using NamePair = std::pair<std::uint32_t, std::uint32_t>;
using CatalogueNames = std::vector<std::string>;
using CatalogueTable = std::map<std::string, NamePair>;

void AppendEntry(CatalogueNames& names, CatalogueTable& table, const std::string& name,
                 NamePair value);

// (0, 0) for a name the table does not hold; the table is left as it was.
NamePair LookupName(const CatalogueTable& table, const std::string& name);

// Plain decimal text in the classic locale: no grouping, "-" when negative.
std::string ToString(std::uint32_t value);
std::string ToString(std::int32_t value);
