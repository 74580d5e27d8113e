#pragma once
// What the window says about its schedule file beside the table: the backup a save left,
// and a read that stopped short of the file's end.

#include <QString>
#include <string>

class QStatusBar;

namespace tarvimo {
class TScheduleSession;
struct TSaved;
}  // namespace tarvimo

// How long a note about the schedule file stays in the status bar.
inline constexpr int kFileNoticeMs = 30000;

// A path as the window shows it (bytes that are no UTF-8 replaced).
QString PathText(const std::string& path);

// Which backup the save left, if any, in the status bar; a save nobody saw (`unattended`,
// at the end of a session) is said on standard error as well, as the status bar goes
// with the session.
void ShowSaveNote(QStatusBar& statusBar, const std::string& fileName, bool unattended,
                  const tarvimo::TSaved& saved);

// The warning for a read that stopped short of the file's end, empty when it was whole.
QString ReadStopMessage(const tarvimo::TScheduleSession& session);
