#pragma once
// Places the ticks of a one-second timer just after the wall clock's second begins, so a
// row due at 08:00:00 starts a few milliseconds after 08:00:00 rather than anywhere in the
// second after it. The timer keeps its one tick per timeout and its interval of 1000 ms;
// only a tick found out of place gets one shorter or longer shot to the next second.

#include <QObject>

class QTimer;

namespace tarvimo {
class TClock;
}

class TTickPlacement final : public QObject {
public:
    // Becomes a child of `timer`; connect it before the tick's own handler, so the next
    // shot is placed before the tick spends any time.
    TTickPlacement(QTimer* timer, const tarvimo::TClock& clock);

    // Milliseconds into a second that count as placed.
    static constexpr int kEarliest = 0;
    static constexpr int kLatest = 5;
    // The next shot for a tick `phase` milliseconds into its second: 1000 when placed,
    // else the way to kEarliest+1 of a following second, never under a quarter second, so
    // two ticks never come closer than that.
    static int NextShot(int phase);

private:
    void PlaceNextTick();

    QTimer* timer_;
    const tarvimo::TClock& clock_;
};
