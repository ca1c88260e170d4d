#pragma once

#include "intake/piece_sink.h"
#include "intake/tiff_messages.h"

#include <QString>

#include <atomic>
#include <cstdint>

#include <tiffio.h>

// Decoding every strip or tile of a page, in pieces whose size does not
// follow what the file claims.
namespace oplever::intake {

// The most memory one decoded piece (with its compressed bytes) may take,
// and all pieces decoded at once in the process together; libtiff's own
// allocations for a scan are held to it as well. A strip that would need
// more is decoded row by row.
inline constexpr std::uint64_t kLargestPiece = std::uint64_t(64) << 20;

// Decodes every strip or tile of the page libtiff has read last (page
// `page`, from 1): empty where each one decodes to its last row, otherwise
// why not. `messages` receives what libtiff says meanwhile. Once
// `cancelled` (where given) is set, it stops, its answer of no use. Where
// given, `sink` takes the pieces decoded whole without a complaint, up to the
// first that is not or that the shared memory pays for, and is ended then.
QString decodeProblem(TIFF* tiff, TiffMessages& messages, int page,
                      const std::atomic_bool* cancelled = nullptr, PieceSink* sink = nullptr);

} // namespace oplever::intake
