/*
 * Reads the whole file into memory, checks the ELF magic and, reading it as ELF64, walks the
 * section headers. For each dynamic symbol table it reads the entries and takes each name from the
 * string table that its sh_link points to. A file that is too short or lacks the magic gives an
 * empty list.
 */
#include "ElfSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace testhost {

std::vector<std::string> ExportedSymbols(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   std::vector<std::string> names;
   if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
      return names;
   Elf64_Ehdr eh;
   std::memcpy(&eh, file.data(), sizeof(eh));
   auto section = [&](size_t i) {
      Elf64_Shdr sh;
      std::memcpy(&sh, file.data() + eh.e_shoff + i * eh.e_shentsize, sizeof(sh));
      return sh;
   };
   for (size_t i = 0; i < eh.e_shnum; ++i)
   {
      const Elf64_Shdr sh = section(i);
      if (sh.sh_type != SHT_DYNSYM)
         continue;
      const Elf64_Shdr strtab = section(sh.sh_link);
      // Starting one entry in skips entry 0, the null symbol. Undefined imports and local symbols
      // are dropped below.
      for (size_t off = sh.sh_entsize; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sh.sh_entsize)
      {
         Elf64_Sym sym;
         std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof(sym));
         if (sym.st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_LOCAL)
            continue;
         names.emplace_back(file.data() + strtab.sh_offset + sym.st_name);
      }
   }
   return names;
}

} // namespace testhost
