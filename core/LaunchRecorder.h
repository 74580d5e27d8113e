#pragma once
// Where the launcher reports what it started and how it ended. The launch journal is one;
// the launcher itself knows nothing of files.

#include "core/LaunchEvent.h"

namespace tarvimo {

class TLaunchRecorder {
public:
    virtual ~TLaunchRecorder() = default;
    // Called from any thread; must return within microseconds and never throw.
    virtual void Record(TLaunchEvent event) = 0;
};

}  // namespace tarvimo
