#pragma once
// SIGINT and SIGTERM for a loop that sleeps: the handler only writes one byte into a pipe
// (async-signal-safe), and the loop wakes on that pipe. Signal masks stay as they are, so
// the programs the scheduler starts inherit no blocked signals.

#include <ctime>

namespace tarvimo::cli {

class TStopSignals {
public:
    // One instance at a time. SIGPIPE gets an empty handler as well, so a closed standard
    // output makes writes fail instead of ending the scheduler; exec resets it to default
    // in every started program, which an ignored SIGPIPE would not.
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Sleeps until the next whole second of the wall clock. False when a stop signal came
    // (before or during the wait).
    bool WaitForNextSecond();
    bool StopRequested();
    // Readable once a stop signal came, for a loop that waits on more than this.
    int WakeFd() const { return pipe_[0]; }

private:
    int pipe_[2] = {-1, -1};
    bool stopped_ = false;
};

}  // namespace tarvimo::cli
