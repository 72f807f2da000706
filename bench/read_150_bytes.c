/* The floor for showing a character: open the save, read the 150 bytes that lie 10806 bytes
   before its end, print them in hex, close. No locks, no checks beyond what reading needs. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    unsigned char record[150];
    if (argc != 2) return 2;
    int descriptor = open(argv[1], O_RDONLY);
    if (descriptor < 0 || lseek(descriptor, -10806, SEEK_END) < 0 ||
        read(descriptor, record, sizeof record) != (ssize_t)sizeof record)
        return 1;
    close(descriptor);
    for (unsigned i = 0; i < sizeof record; ++i)
        printf("%02x%s", record[i], i % 30 == 29 ? "\n" : "");
    return 0;
}
