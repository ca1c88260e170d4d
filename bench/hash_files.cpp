// The fingerprints of files as the tool computes them (OpenSSL's SHA-256
// through the tool's own reading), one file after another, for comparing its
// throughput with `openssl dgst -sha256` over the same files.
//   bench_hash_files FILE...
#include "common/content_print.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    long long bytes = 0;
    for (int i = 1; i < argc; ++i) {
        int error = 0;
        const auto print = oplever::contentPrintOfFile(QString::fromLocal8Bit(argv[i]), error);
        if (!print) {
            std::fprintf(stderr, "bench_hash_files: %s: %s\n", argv[i], std::strerror(error));
            return 1;
        }
        std::printf("%s  %s\n", qPrintable(print->sha256), argv[i]);
        bytes += print->bytes;
    }
    std::fprintf(stderr, "%lld bytes\n", bytes);
    return 0;
}
