/* orvandel.exe's layout: three sections, so that the headers fit in one 512-byte block of the
   file and no section is padded to 512 bytes but the last of each kind.
   .text   the code, its constants and the import table, read-only: the loader makes the import
           address table writable while it fills it in, then protects it again. The table has
           no import lookup table, a copy of the address table that only binding an executable
           to one version of a DLL needs: with none, the loader reads the names from the address
           table itself.
   .rsrc   the resources, found by the name of their section.
   .reloc  the base relocations.
   The program keeps no state outside its stack (win32/main_window.cpp), so there is no
   writable section; were one needed, .data and .bss would appear and the size check catch it. */
OUTPUT_FORMAT(pei-x86-64)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.rdata)
    *(SORT(.rdata$*))
    /* The import directory, then the address tables and the names they point at, in the order
       the import libraries' member names sort in. */
    __import_directory = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    . = ALIGN(8);
    __import_addresses = .;
    SORT(*)(.idata$5)
    __import_names = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  /* Where the import directory and the import address table are, for the data directory. */
  ".idata$2" = ABSOLUTE(__import_directory) - __image_base__;
  ".idata$4" = ABSOLUTE(__import_addresses) - __image_base__;
  ".idata$5" = ABSOLUTE(__import_addresses) - __image_base__;
  ".idata$6" = ABSOLUTE(__import_names) - __image_base__;
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
    *(.idata$4)
  }
}
