#include "ui/TickPlacement.h"

#include <QTimer>

#include "core/Clock.h"

TTickPlacement::TTickPlacement(QTimer* timer, const tarvimo::TClock& clock)
    : QObject(timer), timer_(timer), clock_(clock) {
    // A coarse timer may fire up to 5% of its interval late; a precise one keeps its beat.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &TTickPlacement::PlaceNextTick);
}

int TTickPlacement::NextShot(int phase) {
    if (phase >= kEarliest && phase <= kLatest) return 1000;
    int shot = 1000 - phase + kEarliest + 1;
    if (shot < 250) shot += 1000;
    return shot;
}

// Checked at every tick: a clock set by hand, a time synchronisation that steps it, or a busy
// event loop moves the ticks out of place, and the next tick is back on the second.
void TTickPlacement::PlaceNextTick() {
    const std::int64_t ms = clock_.CurrentMilliseconds();
    const int phase = static_cast<int>(((ms % 1000) + 1000) % 1000);
    const int shot = NextShot(phase);
    if (shot != 1000) {
        timer_->start(shot);
    } else if (timer_->interval() != 1000) {
        timer_->start(1000);  // from this placed tick on, a whole second again
    }
}
