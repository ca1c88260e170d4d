#pragma once

#include <cstdint>
#include <vector>

namespace oplever::intake {

// Takes the strips (or tiles) of a scan's first page as the deep check
// decodes them, in order, for a reader that would otherwise decode them a
// second time. Called on the check's thread.
class PieceSink {
  public:
    virtual ~PieceSink() = default;
    // Piece `index` (as libtiff numbers strips or tiles), decoded whole
    // without a complaint; the sink may swap `piece` for a buffer of its
    // own. False: it wants no more.
    virtual bool take(std::uint32_t index, std::vector<unsigned char>& piece) = 0;
    // No more pieces come: the first page is checked, or the check stopped or
    // went on without handing them. Called at least once; more calls do nothing.
    virtual void end() = 0;
};

// Ends a sink (where there is one) at the end of the scope, on every way out.
class EndingSink {
  public:
    explicit EndingSink(PieceSink* sink) : sink_(sink) {}
    ~EndingSink() {
        if (sink_ != nullptr) {
            sink_->end();
        }
    }
    EndingSink(const EndingSink&) = delete;
    EndingSink& operator=(const EndingSink&) = delete;

  private:
    PieceSink* sink_;
};

} // namespace oplever::intake
