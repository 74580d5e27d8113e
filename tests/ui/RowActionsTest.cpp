// The row's context menu and the ways into the history: the right button on a data cell
// (not on the marker, "Zyklus" or "Optionen" columns), the menu key and Shift+F10, each command of
// the menu, and Ctrl+H for the whole history.
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>

#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "tests/ui/FormFixture.h"
#include "ui/DocumentApplications.h"
#include "ui/HistoryDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/RowActions.h"

using namespace tarvimo;

namespace {

const std::string kRows =
    "\tErste\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n"
    "\tSicherung\t/bin/echo\t14.12.2030 13:05\t1 Tage Montag\t  -n hallo \r\n"
    "#\tAus\t/bin/false\t14.12.2030 13:05\t1 Tage Montag\t\r\n";

QMenu* OpenMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* Action(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

QStringList Texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
}

QFileDialog* FileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("ProgramFileDialog") && widget->isVisible())
            return qobject_cast<QFileDialog*>(widget);
    return nullptr;
}

}  // namespace

class RowActionsTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init() { StartScriptedFixture(); }
    void cleanup() {
        if (QMenu* menu = OpenMenu()) menu->close();
        EndScriptedFixture();
    }

    void rightButtonOpensTheMenuOnDataCellsOnly();
    void menuKeyAndShiftF10OpenItOnTheCurrentCell();
    void switchesTheRowOffAndOn();
    void runsTheRowAsScheduled();
    void showsThisRowsHistoryAndCtrlHTheWholeHistory();
    void historyShowsTheMainWindowsFont();
    void choosesAProgramAsTypingWould();
    void keysRunTheCommandsOnTheCurrentRow();

private:
    // A right-button menu request on a cell, as the window system sends it after the press.
    void RightClick(int col, int row) {
        Press(Qt::RightButton, col, row);
        QWidget* widget = Grid()->CellWidget(col, row);
        const QPoint at = Grid()->CellRect(col, row).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &request);
    }
    void Trigger(const QString& text) {
        QMenu* menu = OpenMenu();
        QVERIFY(menu);
        QAction* action = Action(menu, text);
        QVERIFY2(action, qPrintable(Texts(menu).join(", ")));
        menu->close();
        action->trigger();
        QCoreApplication::processEvents();  // the command runs after the menu has closed
    }
};

void RowActionsTest::rightButtonOpensTheMenuOnDataCellsOnly() {
    Open(kRows);
    RightClick(1, 2);
    QMenu* menu = OpenMenu();
    QVERIFY(menu);
    QCOMPARE(Texts(menu),
             (QStringList{QStringLiteral("&Jetzt ausf\u00fchren"), QStringLiteral("&Verlauf\u2026"),
                          QStringLiteral("&Ausschalten"), QStringLiteral("&Programm w\u00e4hlen\u2026"),
                          QStringLiteral("&Optionen\u2026")}));
    // The pressed cell became the current one: the commands act on it.
    QCOMPARE(Grid()->Row(), 2);
    QCOMPARE(Grid()->Col(), 1);
    menu->close();

    // The "Zyklus" column opens the cycle dialog with every button; the marker column
    // toggles: neither shows the menu.
    const QPoint at = Grid()->CellRect(4, 1).center();
    QContextMenuEvent onCycle(QContextMenuEvent::Mouse, at, Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Grid()->viewport(), &onCycle);
    QVERIFY(!OpenMenu());
    QWidget* markers = Grid()->CellWidget(0, 1);
    const QPoint marker = Grid()->CellRect(0, 1).center();
    QContextMenuEvent onMarker(QContextMenuEvent::Mouse, marker, markers->mapToGlobal(marker));
    QApplication::sendEvent(markers, &onMarker);
    QVERIFY(!OpenMenu());
}

void RowActionsTest::menuKeyAndShiftF10OpenItOnTheCurrentCell() {
    Open(kRows);
    struct TKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const auto& [key, modifiers] :
         {TKey{Qt::Key_Menu, Qt::NoModifier}, TKey{Qt::Key_F10, Qt::ShiftModifier}}) {
        // Everywhere: the "Zyklus" column too, and with the cell editor open.
        Select(4, 3);
        QTest::keyClick(Grid(), key, modifiers);
        QMenu* menu = OpenMenu();
        QVERIFY(menu);
        QVERIFY(Action(menu, QStringLiteral("&Einschalten")));
        menu->close();
        Select(2, 1);
        Grid()->ShowEditor();
        QVERIFY(Grid()->EditorMode());
        QTest::keyClick(Grid()->Editor(), key, modifiers);
        QVERIFY(OpenMenu());
        QVERIFY(!Grid()->EditorMode());
        OpenMenu()->close();
    }
    QTest::keyClick(Grid(), Qt::Key_F10);
    QVERIFY(!OpenMenu());
}

void RowActionsTest::switchesTheRowOffAndOn() {
    Open(kRows);
    QVERIFY(!form_->Table().Modified());
    RightClick(2, 1);
    Trigger(QStringLiteral("&Ausschalten"));
    QCOMPARE(Cell(*form_, 0, 1), QStringLiteral("#"));
    QVERIFY(form_->Table().Modified());
    RightClick(2, 1);
    Trigger(QStringLiteral("&Einschalten"));
    QCOMPARE(Cell(*form_, 0, 1), QString());
}

void RowActionsTest::runsTheRowAsScheduled() {
    Open(kRows + "\tWeg\t/nonexistent/weg\t14.12.2030 13:05\t1 Tage Montag\t-x\r\n");
    const std::string before = ReadFile(dir_->filePath("Tarvimo.cfg"));
    RightClick(5, 2);
    Trigger(QStringLiteral("&Jetzt ausf\u00fchren"));
    // As the tick would: the program with its trimmed parameters, for this row, counted as
    // a run now; no next run made it due, and the row's stays.
    QCOMPARE(launcher_.launches.size(), std::size_t{1});
    QCOMPARE(launcher_.launches[0].program, std::string("/bin/echo"));
    QCOMPARE(launcher_.launches[0].parameters, std::string("-n hallo"));
    QCOMPARE(launcher_.launches[0].row, 2);
    QCOMPARE(launcher_.launches[0].dueMs, std::int64_t{0});
    QVERIFY(launcher_.launches[0].trigger == TLaunchTrigger::RunNow);
    QCOMPARE(Cell(*form_, 3, 2), QStringLiteral("14.12.2030 13:05"));
    QVERIFY(!form_->Table().Modified());
    QCOMPARE(ReadFile(dir_->filePath("Tarvimo.cfg")), before);
    QCOMPARE(form_->StatusText(1), QString());

    // A switched-off row starts all the same: the user asked for it.
    RightClick(1, 3);
    Trigger(QStringLiteral("&Jetzt ausf\u00fchren"));
    QCOMPARE(launcher_.launches.size(), std::size_t{2});
    QCOMPARE(launcher_.launches[1].program, std::string("/bin/false"));
    QCOMPARE(Cell(*form_, 0, 3), QStringLiteral("#"));

    // A program that cannot start is said as the tick says it, and no box comes up.
    RightClick(1, 4);
    Trigger(QStringLiteral("&Jetzt ausf\u00fchren"));
    QCOMPARE(launcher_.launches.size(), std::size_t{3});
    QCOMPARE(form_->StatusText(1), QStringLiteral("Konnte Programm in Zeile 4 nicht starten"));
    QCOMPARE(TMessageBoxes::TakeLog().size(), 0);

    // A row without a program offers nothing to run.
    form_->StringGrid1->SetCurrentCell(1, 1);
    form_->SpeedButton6Click();
    RightClick(1, 2);
    QVERIFY(!Action(OpenMenu(), QStringLiteral("&Jetzt ausf\u00fchren"))->isEnabled());
}

void RowActionsTest::showsThisRowsHistoryAndCtrlHTheWholeHistory() {
    Open(kRows);
    // Launches of two rows in the journal beside the schedule.
    TJournalFile journal(form_->Journal()->Path());
    std::string error;
    for (const char* program : {"/bin/true", "/bin/echo", "/bin/echo"}) {
        TLaunchEvent event;
        event.kind = TLaunchEventKind::Failed;
        event.reason = "Datei nicht gefunden";
        event.program = program;
        event.description = std::string(program) == "/bin/true" ? "Erste" : "Sicherung";
        QVERIFY2(journal.Append(FormatJournalLine(event), &error), error.c_str());
    }

    RightClick(1, 2);
    Trigger(QStringLiteral("&Verlauf\u2026"));
    THistoryDialog* history = form_->RowActions->History();
    QVERIFY(history && history->isVisible());
    QVERIFY(history->findChild<QCheckBox*>("HistoryRowOnly")->isChecked());
    QCOMPARE(history->Table()->model()->rowCount(), 2);
    history->hide();

    Select(1, 1);
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(history->isVisible());
    QVERIFY(!history->findChild<QCheckBox*>("HistoryRowOnly")->isChecked());
    QCOMPARE(history->Table()->model()->rowCount(), 3);
}

void RowActionsTest::choosesAProgramAsTypingWould() {
    Open(kRows);
    const QString script = dir_->filePath("sichern.sh");
    WriteFile(script, "#!/bin/sh\n");
    QVERIFY(chmod(script.toLocal8Bit().constData(), 0755) == 0);
    const QString notes = dir_->filePath("notizen.unbekannt");
    WriteFile(notes, std::string("\x00\x01\x02\xFF", 4));  // no desktop opens raw bytes

    struct TCase {
        QString path;
        QList<QMessageBox::StandardButton> answers;
        QString kept;
        int questions;
    };
    const TCase cases[] = {
        {script, {}, script, 0},
        // Nothing can run it: asked as for a typed program; No keeps the old text.
        {notes, {QMessageBox::No}, QStringLiteral("/bin/echo"), 1},
        {notes, {QMessageBox::Yes}, notes, 1},
    };
    for (const TCase& c : cases) {
        form_->Table().SetCell(2, 2, "/bin/echo");
        form_->Table().SetModified(false);
        TMessageBoxes::Script(c.answers);
        TMessageBoxes::TakeLog();
        RightClick(1, 2);
        Trigger(QStringLiteral("&Programm w\u00e4hlen\u2026"));
        QTRY_VERIFY(FileDialog());
        // As a user types the name (selectFile leaves a focused name field alone).
        auto* name = FileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(c.path);
        static_cast<QDialog*>(FileDialog())->accept();
        QVERIFY(!FileDialog());
        QCoreApplication::processEvents();  // the choice goes in once the dialog has closed
        // A document is judged once the desktop has answered for it.
        QTRY_VERIFY(DocumentApplications().Known(c.path.toStdString()).has_value());
        QCOMPARE(Cell(*form_, 2, 2), c.kept);
        QCOMPARE(TMessageBoxes::TakeLog().size(), c.questions);
        QCOMPARE(form_->Table().Modified(), c.kept != QStringLiteral("/bin/echo"));
    }
}

// Each command of the menu has its key, shown beside it, acting on the current row.
void RowActionsTest::keysRunTheCommandsOnTheCurrentRow() {
    Open(kRows);
    Grid()->SetCurrentCell(1, 2);
    QTest::keyClick(Grid(), Qt::Key_Menu);
    QMenu* menu = OpenMenu();
    QVERIFY(menu);
    const std::pair<QString, QKeySequence> shown[] = {
        {QStringLiteral("&Jetzt ausf\u00fchren"), QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {QStringLiteral("&Verlauf\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
        {QStringLiteral("&Ausschalten"), QKeySequence(Qt::CTRL | Qt::Key_M)},
        {QStringLiteral("&Programm w\u00e4hlen\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {QStringLiteral("&Optionen\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
    };
    for (const auto& [text, key] : shown) {
        QAction* action = Action(menu, text);
        QVERIFY2(action, qPrintable(text));
        QCOMPARE(action->shortcut(), key);
        QVERIFY(action->isShortcutVisibleInContextMenu());
    }
    menu->close();

    QTest::keyClick(Grid(), Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(Cell(*form_, 0, 2), QStringLiteral("#"));
    QVERIFY(form_->Table().Modified());
    // From the cell editor: the editor closes with what was typed, so an Escape after it
    // cannot take the switch back out of the changes offered for saving.
    form_->Table().SetModified(false);
    QTest::keyClick(Grid(), Qt::Key_X);
    QVERIFY(Grid()->EditorMode());
    QTest::keyClick(Grid()->Editor(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(!Grid()->EditorMode());
    QTest::keyClick(Grid(), Qt::Key_Escape);
    QCOMPARE(Cell(*form_, 0, 2), QString());
    QCOMPARE(Cell(*form_, 1, 2), QStringLiteral("x"));
    QCOMPARE(Cell(*form_, 0, 1), QString());
    QVERIFY(form_->Table().Modified());

    // F5 is the toolbar's run, the program alone; Umschalt+F5 the menu's, the row as scheduled.
    QTest::keyClick(Grid(), Qt::Key_F5);
    QTest::keyClick(Grid(), Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(launcher_.launches.size(), std::size_t{2});
    QCOMPARE(launcher_.launches[0].program, std::string("/bin/echo"));
    QCOMPARE(launcher_.launches[0].parameters, std::string());
    QVERIFY(launcher_.launches[0].trigger == TLaunchTrigger::Button);
    QCOMPARE(launcher_.launches[1].program, std::string("/bin/echo"));
    QCOMPARE(launcher_.launches[1].parameters, std::string("-n hallo"));
    QVERIFY(launcher_.launches[1].trigger == TLaunchTrigger::RunNow);

    QTest::keyClick(Grid(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    THistoryDialog* history = form_->RowActions->History();
    QVERIFY(history && history->isVisible());
    QVERIFY(history->findChild<QCheckBox*>("HistoryRowOnly")->isChecked());
    history->hide();

    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(Grid(), Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(FileDialog());
    static_cast<QDialog*>(FileDialog())->reject();
}

// A window of its own takes the desktop's font, not its parent's; the history window
// shows the launches in the main window's, as its grid shows the rows.
void RowActionsTest::historyShowsTheMainWindowsFont() {
    Open(kRows);
    QVERIFY(QApplication::font() != form_->font());  // else nothing would tell them apart
    QTest::keyClick(form_.get(), Qt::Key_H, Qt::ControlModifier);
    THistoryDialog* history = form_->RowActions->History();
    QTRY_VERIFY(history && history->isVisible());
    QCOMPARE(history->font(), form_->font());
    QCOMPARE(history->Table()->font(), Grid()->font());
    const QFontMetrics shown(history->Table()->font()), grid(Grid()->font());
    QCOMPARE(shown.height(), grid.height());
    QCOMPARE(shown.horizontalAdvance(QStringLiteral("16.12.2026 04:00:00")),
             grid.horizontalAdvance(QStringLiteral("16.12.2026 04:00:00")));
    // The output panes keep their fixed-pitch family, at the same size.
    auto* output = history->findChild<QPlainTextEdit*>("HistoryStdout");
    QVERIFY(output);
    QCOMPARE(output->font().pixelSize(), form_->font().pixelSize());
    QCOMPARE(output->font().styleHint(), QFont::TypeWriter);
}

QTEST_MAIN(RowActionsTest)
#include "RowActionsTest.moc"
