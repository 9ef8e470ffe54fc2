// Reads a screen-area file the way ReadScreenArea does, without the platform: ReadSettledPrefix over a
// ByteSource on a POSIX file, then ParseScreenArea. Prints the size, so that a wrong read shows.
//   read_bench FILE
#include "logic/Exceptions.h"
#include "logic/ScreenAreaFormat.h"
#include "logic/TextLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int file = ::open(argv[1], O_RDONLY);
    if (file < 0) {
        std::perror(argv[1]);
        return 1;
    }
    try {
        const std::string bytes = ReadSettledPrefix(
            [file](char* buffer, std::size_t size) -> std::size_t {
                const ssize_t got = ::read(file, buffer, size);
                if (got < 0) throw EReadError("Stream read error");
                return static_cast<std::size_t>(got);
            },
            2);
        ::close(file);
        const ScreenArea area = ParseScreenArea(bytes);
        std::printf("%d x %d from the first %zu bytes\n", area.width, area.height, bytes.size());
        return 0;
    } catch (const Exception& failure) {
        std::fprintf(stderr, "%s: %s\n", failure.ClassName(), failure.what());
        return 1;
    }
}
