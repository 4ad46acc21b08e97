/* pe_stamp: writes a marker into the DOS stub of a PE module file and
 * recomputes the file's PE checksum, or verifies both.
 *
 *   pe_stamp stamp FILE MARKER    marker at 0x50, then the checksum
 *   pe_stamp verify FILE MARKER   marker, untouched stub text, checksum
 *   pe_stamp verify FILE          checksum only
 *
 * The marker overwrites the stub's message text from its third character
 * on ("Th" stays in front of it); the rest of the stub is left as the
 * linker wrote it. Exit status 0 on success, 1 on a failed check or error.
 * A build tool of the build machine: plain C, no Windows headers. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    kMarkerOffset = 0x50,
    kStubTextOffset = 0x4E,
    kNewHeaderPointerOffset = 0x3C,
    /* Checksum field: PE signature (4) + file header (20) + 64 bytes into
     * the optional header, the same offset for PE32 and PE32+. */
    kChecksumOffset = 4 + 20 + 64,
};

static const char kStubText[] = "This program cannot be run in DOS mode.\r\r\n$";

typedef struct Image {
    uint8_t *bytes;
    size_t size;
    size_t checksumAt;
} Image;

static uint32_t ReadWord32(const uint8_t *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static void WriteWord32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t)(value >> (8 * i));
}

/* The PE checksum: 16-bit one's-complement style sum of the file with the
 * checksum field taken as 0, folded to 16 bits, plus the file's length. */
static uint32_t ComputeChecksum(const Image *image)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < image->size; i += 2) {
        uint32_t word = image->bytes[i];
        if (i + 1 < image->size)
            word |= (uint32_t)image->bytes[i + 1] << 8;
        if (i >= image->checksumAt && i < image->checksumAt + 4)
            word = 0;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint32_t)sum + (uint32_t)image->size;
}

static int Fail(const char *path, const char *what)
{
    fprintf(stderr, "pe_stamp: %s: %s\n", path, what);
    return 1;
}

static int LoadImage(const char *path, Image *image)
{
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return Fail(path, "cannot be opened");
    image->bytes = NULL;
    image->size = 0;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    if (length <= 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return Fail(path, "cannot be read");
    }
    image->size = (size_t)length;
    image->bytes = malloc(image->size);
    const int read = image->bytes != NULL && fread(image->bytes, 1, image->size, file) == image->size;
    fclose(file);
    if (!read)
        return Fail(path, "cannot be read");

    if (image->size < 0x40 || image->bytes[0] != 'M' || image->bytes[1] != 'Z')
        return Fail(path, "not an MZ file");
    const uint32_t peOffset = ReadWord32(image->bytes + kNewHeaderPointerOffset);
    if (peOffset < kStubTextOffset + sizeof kStubText - 1 ||
        (uint64_t)peOffset + kChecksumOffset + 4 > image->size)
        return Fail(path, "no room for a DOS stub before the PE header, or the header is cut");
    if (memcmp(image->bytes + peOffset, "PE\0\0", 4) != 0)
        return Fail(path, "no PE signature");
    image->checksumAt = peOffset + kChecksumOffset;
    return 0;
}

static int CheckMarker(const char *path, const char *marker)
{
    const size_t length = strlen(marker);
    if (length == 0 || 2 + length > sizeof kStubText - 1)
        return Fail(path, "the marker must be 1 to 41 characters long");
    return 0;
}

static int Stamp(const char *path, const char *marker)
{
    Image image;
    if (CheckMarker(path, marker) != 0 || LoadImage(path, &image) != 0)
        return 1;
    if (memcmp(image.bytes + kStubTextOffset, kStubText, 2) != 0) {
        free(image.bytes);
        return Fail(path, "the DOS stub does not carry the usual message");
    }
    memcpy(image.bytes + kMarkerOffset, marker, strlen(marker));
    WriteWord32(image.bytes + image.checksumAt, ComputeChecksum(&image));

    FILE *file = fopen(path, "r+b");
    int written = file != NULL && fwrite(image.bytes, 1, image.size, file) == image.size;
    if (file != NULL && fclose(file) != 0)
        written = 0;
    free(image.bytes);
    return written ? 0 : Fail(path, "cannot be written");
}

static int Verify(const char *path, const char *marker)
{
    Image image;
    if ((marker != NULL && CheckMarker(path, marker) != 0) || LoadImage(path, &image) != 0)
        return 1;
    int failed = 0;
    if (marker != NULL) {
        const size_t length = strlen(marker);
        const uint8_t *text = image.bytes + kStubTextOffset;
        if (memcmp(image.bytes + kMarkerOffset, marker, length) != 0)
            failed = Fail(path, "the marker is not at 0x50");
        const size_t markerEnd = kMarkerOffset - kStubTextOffset + length;
        if (memcmp(text, kStubText, 2) != 0 ||
            memcmp(text + markerEnd, kStubText + markerEnd, sizeof kStubText - 1 - markerEnd) != 0)
            failed = Fail(path, "the DOS stub's message around the marker is not the usual one");
    }
    const uint32_t stored = ReadWord32(image.bytes + image.checksumAt);
    const uint32_t computed = ComputeChecksum(&image);
    if (stored != computed) {
        fprintf(stderr, "pe_stamp: %s: checksum is 0x%08X, the file sums to 0x%08X\n", path, stored,
                computed);
        failed = 1;
    }
    free(image.bytes);
    return failed;
}

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "stamp") == 0)
        return Stamp(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "verify") == 0)
        return Verify(argv[2], argc == 4 ? argv[3] : NULL);
    fprintf(stderr, "usage: pe_stamp stamp FILE MARKER | pe_stamp verify FILE [MARKER]\n");
    return 2;
}
