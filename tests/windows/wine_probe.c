/* Proves that a Wine runner really runs Windows code of the width it was
   built for: prints its pointer width and whether it runs under WoW64, and
   exits with 42. A runner that does nothing prints nothing. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) wow64 = FALSE;
    printf("wine probe: %u-bit, WoW64 %s\n", (unsigned)(8 * sizeof(void*)), wow64 ? "yes" : "no");
    return 42;
}
