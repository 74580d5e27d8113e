#pragma once
// What the window tests share: the schedule file's header line, whole-file reads and
// writes, the table's cells as the window shows them, the days a cycle dialog has
// ticked, and a window on a schedule of its own with a clock that stands still and a
// launcher that starts nothing.
#include <QApplication>
#include <QCheckBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DesktopLauncher.h"
#include "tests/support/TickFakes.h"
#include "ui/MessageBoxes.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/ScheduleModel.h"
#include "ui/grid/SortGrid.h"

inline const char* const kHeader = "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\r\n";

inline std::string ReadFile(const QString& name) {
    std::ifstream in(name.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const QString& name, const std::string& bytes) {
    std::ofstream out(name.toStdString(), std::ios::binary);
    out << bytes;
}

inline QString Cell(TForm1& form, int col, int row) {
    return TScheduleModel::BytesToText(form.Table().GetCell(col, row));
}

// The data rows' texts of one column.
inline QStringList Column(TForm1& form, int col) {
    QStringList texts;
    for (int row = 1; row < form.Table().RowCount(); ++row) texts << Cell(form, col, row);
    return texts;
}

// The names of the weekdays ticked in the cycle dialog, in its order.
inline QString CheckedDays(const TOKHelpBottomDlg& dialog) {
    QStringList names;
    for (QCheckBox* box : dialog.DayBoxes())
        if (box->isChecked()) names << box->text();
    return names.join(' ');
}

class TFormFixture {
protected:
    // Before every next run of the tests' schedules: no tick finds anything due unless a
    // test moves the clock on.
    static tarvimo::TScheduleDateTime Before() { return *tarvimo::EncodeDate(2000, 1, 1); }

    void StartFixture() {
        dir_ = std::make_unique<QTemporaryDir>();
        clock_.Set(Before());
        launcher_.launches.clear();
        // A launch succeeds when the desktop could run the text; nothing is started.
        launcher_.answer = [this](std::string_view program) { return desktop_.IsExecutable(program); };
    }
    void EndFixture() { form_.reset(); }
    // The same, with every box the window shows answered by script (No unless a test
    // scripts otherwise) and logged from a clean log.
    void StartScriptedFixture() {
        StartFixture();
        TMessageBoxes::Script({});
        TMessageBoxes::TakeLog();
    }
    void EndScriptedFixture() {
        EndFixture();
        TMessageBoxes::StopScript();
    }

    // The window on "Tarvimo.cfg" in the test's folder (or on another file), holding the
    // header line and `rows` (no file when `rows` is empty), shown, active, the grid focused.
    TForm1& Open(const std::string& rows, const QString& scheduleName = {}) {
        const QString schedule = scheduleName.isEmpty() ? dir_->filePath("Tarvimo.cfg") : scheduleName;
        if (!rows.empty()) WriteFile(schedule, kHeader + rows);
        form_ = std::make_unique<TForm1>(schedule.toStdString(),
                                         dir_->filePath("Scheduler.cfg").toStdString(), clock_, launcher_);
        form_->show();
        QApplication::setActiveWindow(form_.get());
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(form_.get()));
            Grid()->setFocus();
            QTRY_VERIFY(Grid()->hasFocus());
        }();
        return *form_;
    }

    TSortGrid* Grid() { return form_->StringGrid1; }

    void Press(Qt::MouseButton button, int col, int row, Qt::KeyboardModifiers shift = Qt::NoModifier) {
        QTest::mousePress(Grid()->CellWidget(col, row), button, shift, Grid()->CellRect(col, row).center());
    }

    void Click(Qt::MouseButton button, int col, int row) {
        QWidget* widget = Grid()->CellWidget(col, row);
        const QPoint at = Grid()->CellRect(col, row).center();
        QTest::mousePress(widget, button, Qt::NoModifier, at);
        QTest::mouseRelease(widget, button, Qt::NoModifier, at);
    }

    void Select(int col, int row) { Click(Qt::LeftButton, col, row); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> form_;
    tarvimo::TManualClock clock_;
    tarvimo::TDesktopLauncher desktop_;
    tarvimo::test::TRecordingLauncher launcher_;
};
