/*
 * Keeps a catalogue's name list and lookup table filled together, and formats numbers the same way
 * whatever the global locale is.
 */
#include "caps/Catalogue.h"

#include <locale>
#include <sstream>

void AppendEntry(CatalogueNames& names, CatalogueTable& table, const std::string& name,
                 NamePair value)
{
    // A repeated name is listed twice, while the table keeps just the later value.
    names.push_back(name);
    table[name] = value;
}

NamePair LookupName(const CatalogueTable& table, const std::string& name)
{
    const auto found = table.find(name);
    return found == table.end() ? NamePair(0, 0) : found->second;
}

namespace {
template <typename Number>
std::string DecimalText(Number value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}
} // namespace

std::string ToString(std::uint32_t value) { return DecimalText(value); }
std::string ToString(std::int32_t value) { return DecimalText(value); }
