#pragma once
// For the start benchmarks: ends the process once a window's first exposure has been
// handled, which is when its first frame has been painted and handed to the window
// system. It prints that moment on the monotonic clock first ("first frame at S.N"), so
// the timing script can tell the start from the exit. No teardown: freeing what the
// program built is no part of a start.
#include <time.h>

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

class TExitAfterFirstFrame final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed())
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first frame at %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
                std::fflush(nullptr);
                std::_Exit(0);
            });
        return false;
    }
};
