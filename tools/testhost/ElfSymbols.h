#pragma once
// What a built module exports, read from its ELF file as the dynamic linker sees it.
#include <string>
#include <vector>

namespace testhost {

// Names of the defined, non-local symbols in the dynamic symbol table of an ELF64 file.
std::vector<std::string> ExportedSymbols(const std::string& path);

} // namespace testhost
