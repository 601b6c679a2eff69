// morbmov's entry, and the version strings the program carries.
#include "extractor/morbmov.h"

#if !defined(_WIN32)  // on Windows: the version resource of morbmov.rc
// The version strings, as an ELF note (owner "Morbmov", type 1) that
// `readelf -n` lists and `strings` shows: NUL-separated NAME=VALUE texts.
__asm__(
    ".pushsection .note.morbmov.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 2f - 1f\n"  // name size
    ".long 4f - 3f\n"  // description size
    ".long 1\n"        // type: version strings
    "1: .asciz \"Morbmov\"\n"
    "2: .balign 4\n"
    "3: .asciz \"FileDescription=Morbia Movie Extractor Version 1.1\"\n"
    ".asciz \"FileVersion=1.1\"\n"
    ".asciz \"ProductVersion=1.1\"\n"
    ".asciz \"InternalName=Morbmov\"\n"
    ".asciz \"OriginalFilename=Morbmov.exe\"\n"
    "4: .balign 4\n"
    ".popsection\n");
#endif

int main(int argc, char** argv) { return morbmov::Run(argc, argv); }
