// The toolbar's commands, the cycle dialog opened from the grid and the scheduler lock,
// driven through the real window: buttons clicked, keys pressed, cells pressed, the modal
// dialog answered while it is open, boxes answered through the message-box script.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "storage/SchedulerLock.h"
#include "tests/ui/FormFixture.h"
#include "ui/CommandKeys.h"
#include "ui/MessageBoxes.h"
#include "ui/ScheduleModel.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/grid/SortGrid.h"

namespace {

// Drives the main window's toolbar from outside: a test builds schedule text with Line, has the
// fixture open the window on it, sends clicks or keys, and compares the table, the buttons, the
// message-box log and the files in the temporary directory. The _data functions supply the rows
// for the test functions of the same name. init and cleanup wrap each row in a fresh scripted
// fixture, so form_, clock_ and launcher_ carry the state a test works on. Tests of the cycle
// dialog must arm WhenDialogOpens before the press that opens it, then wait for dialogOpened_ and
// for the dialog to be hidden.
std::string Line(const std::string& marker, const std::string& description,
                 const std::string& program = "/bin/true", const std::string& nextRun = "14.12.2030 13:05",
                 const std::string& cycle = "1 Tage Montag") {
    return marker + "\t" + description + "\t" + program + "\t" + nextRun + "\t" + cycle + "\t-v\r\n";
}

// Launches nothing and only notes the file name it is asked for. It reports a document as not
// opened and a browser page as opened, so a caller that tries one way after the other leaves an
// entry for both.
class TRecordingOpener final : public THelpOpener {
public:
    explicit TRecordingOpener(QStringList* calls) : calls_(calls) {}
    bool OpenDocument(const QString& fileName, const QString&) override {
        *calls_ << fileName;
        return false;
    }
    bool OpenInBrowser(const QUrl& page) override {
        *calls_ << page.fileName();
        return true;
    }

private:
    // Borrowed from the test, which reads it after the click. The opener never frees it.
    QStringList* calls_;
};

}  // namespace

class ToolbarTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buttonsSitAsLaidOut();
    void tabReachesEveryButton();
    void keysClickTheirButtons_data();
    void keysClickTheirButtons();
    void keysInTheCellEditor_data();
    void keysInTheCellEditor();
    void helpPageListsEveryKey();
    void removeRow_data();
    void removeRow();
    void addRow_data();
    void addRow();
    void schedulerSwitchTwice();
    void runAtOnce_data();
    void runAtOnce();
    void saveButtonWritesTheFile();
    void failedSaveReportsAndKeepsModified();
    void quitButtonRunsTheCloseQuery();
    void helpButtonAsksForTheContents();
    void cycleDialogFromZyklusCell_data();
    void cycleDialogFromZyklusCell();
    void cycleDialogCancelLeavesCell();
    void cycleDialogFollowsMovedColumnNotHeader();
    void lockHeldElsewhereSkipsTicks_data();
    void lockHeldElsewhereSkipsTicks();

private:
    // Runs `act` on the cycle dialog once it is open; cancels it afterwards if `act`
    // left it open, so a failing check never leaves a modal loop behind.
    void WhenDialogOpens(std::function<void(TOKHelpBottomDlg&)> act);
    // Set just before the dialog is answered. It tells a dialog that opened and closed again from
    // one that never opened, since both end up hidden.
    bool dialogOpened_ = false;
};

// Qt Test calls this before every test function and before every data row, so the flag has to be
// cleared here or a row would inherit the answer of the row before it.
void ToolbarTest::init() {
    StartScriptedFixture();
    dialogOpened_ = false;
}

void ToolbarTest::cleanup() {
    EndScriptedFixture();
}

// Polls instead of acting after the press, because the press may not return until the modal dialog
// is closed; timer events still arrive inside that loop. Call it before the press. The callback
// often captures locals of the test by reference, so the test must wait until the dialog is hidden
// before it goes on to read them.
void ToolbarTest::WhenDialogOpens(std::function<void(TOKHelpBottomDlg&)> act) {
    TOKHelpBottomDlg* dialog = &form_->CycleDialog();
    // The dialog is both parent of the timer and context of the connection, so a poll that never
    // fires goes away with the dialog.
    auto* poll = new QTimer(dialog);
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, dialog, [this, dialog, poll, act] {
        if (!dialog->isVisible()) return;
        // Stopped before act runs: act sends clicks and may let events through, and another
        // timeout would then answer the dialog a second time.
        poll->stop();
        // The timer is in the middle of emitting its own signal here, so it may only be deleted
        // later, from the event loop.
        poll->deleteLater();
        dialogOpened_ = true;
        act(*dialog);
        if (dialog->isVisible()) dialog->done(TOKBottomDlg::mrCancel);
    });
    poll->start();
}

// Holds the design's layout and texts as one table, so moving a button or changing a hint or key
// means changing its row here. The expected tooltip is built from the row: "Einstellungen
// speichern" and "Strg+S" give "Einstellungen speichern (Strg+S)".
void ToolbarTest::buttonsSitAsLaidOut() {
    TForm1& form = Open("");
    struct Expected {
        QToolButton* button;
        const char* name;
        int x;
        QString hint;
        QString keys;
    };
    const Expected expected[] = {
        {form.SpeedButton3, "SpeedButton3", 8, "Programm beenden", "Strg+Q"},
        {form.SpeedButton2, "SpeedButton2", 40, "Einstellungen speichern", "Strg+S"},
        {form.SpeedButton4, "SpeedButton4", 88, "Eintrag entfernen", "Strg+Entf"},
        {form.SpeedButton6, "SpeedButton6", 120, QString::fromUtf8("Eintrag hinzufügen"), "Strg+N, Einfg"},
        {form.SpeedButton1, "SpeedButton1", 152, QString::fromUtf8("Ein Programm sofort ausführen"), "F5"},
        {form.SpeedButton5, "SpeedButton5", 208, "Scheduler deaktivieren", "F9"},
        {form.SpeedButton7, "SpeedButton7", 248, "Hilfe", "F1"},
    };
    for (const Expected& e : expected) {
        QVERIFY2(e.button != nullptr, e.name);
        QCOMPARE(e.button->objectName(), QString(e.name));
        QCOMPARE(e.button->parentWidget(), form.Panel1);
        // The buttons share top edge and size and differ only in x. SpeedButton2 at x 40 covers 40
        // to 64, which leaves a gap before SpeedButton4 at 88.
        QCOMPARE(e.button->geometry(), QRect(e.x, 4, 25, 25));
        // The hint names the keys; a screen reader gets the hint as the button's name.
        const QString tip = QStringLiteral("%1 (%2)").arg(e.hint, e.keys);
        // This button's tooltip has a second line that tells it apart from the row menu's command,
        // which passes the parameters.
        if (e.button == form.SpeedButton1)
            QCOMPARE(
                e.button->toolTip(),
                tip + QString::fromUtf8("\nStartet das Programm ohne Parameter; „Jetzt ausführen“ im "
                                        "Zeilenmenü (Umschalt+F5) startet die Zeile mit ihren Parametern."));
        else
            QCOMPARE(e.button->toolTip(), tip);
        QCOMPARE(e.button->accessibleName(), e.hint);
        // Reachable by Tab but not focused by a click; the check after the loop depends on that.
        QCOMPARE(e.button->focusPolicy(), Qt::TabFocus);
        QVERIFY2(!e.button->icon().isNull(), e.name);
    }
    QCOMPARE(form.Panel1->accessibleName(), QString("Symbolleiste"));
    QVERIFY(form.SpeedButton5->isCheckable());
    // The scheduler is on from the start: the button is down and the timer is running.
    QVERIFY(form.SpeedButton5->isChecked());
    QVERIFY(form.Timer1->isActive());
    // Pressing a button leaves the focus, and so the current cell's editor, in the grid.
    QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);
    QVERIFY(Grid()->hasFocus());
}

// Tab keeps to the grid's cells; Ctrl+Tab leaves it for the toolbar, where Tab walks the
// buttons left to right and comes back to the grid; Space on a focused button is its click.
void ToolbarTest::tabReachesEveryButton() {
    TForm1& form = Open(Line("", "a") + Line("", "b"));
    Grid()->SetCurrentCell(1, 1);
    QTest::keyClick(Grid(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Grid()));
    QCOMPARE(Grid()->Col(), 2);
    QTest::keyClick(Grid(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.SpeedButton3));
    // Begins after SpeedButton3, which already has the focus, and ends at the grid, so the loop
    // proves that the ring closes.
    const QList<QWidget*> ring = {form.SpeedButton2,
                                  form.SpeedButton4,
                                  form.SpeedButton6,
                                  form.SpeedButton1,
                                  form.SpeedButton5,
                                  form.SpeedButton7,
                                  Grid()};
    for (QWidget* next : ring) {
        // The key goes to whichever widget has the focus now. Each step therefore starts where the
        // last one ended, and the comparison after it must pass before the next key is sent.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }
    // Backwards out of the grid, the toolbar is entered at its other end, on the last button.
    QTest::keyClick(Grid(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), form.SpeedButton7);
    form.SpeedButton6->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form.SpeedButton6->hasFocus());
    QTest::keyClick(form.SpeedButton6, Qt::Key_Space);
    // The current cell was in row 1, so the new empty row lands in row 2 and becomes current.
    QCOMPARE(Column(form, 1), (QStringList{"a", "", "b"}));
    QCOMPARE(Grid()->Row(), 2);
}

// "shown" is the single key the hint must contain, not the whole hint: SpeedButton6 has two keys
// and so appears with "Strg+N" and with "Einfg". Keypad Insert has a row of its own because Qt
// reports it with an extra modifier.
void ToolbarTest::keysClickTheirButtons_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");

    const auto row = [](const char* name, int key, int modifiers, const char* button, const char* shown) {
        QTest::newRow(name) << key << modifiers << QString(button) << QString::fromUtf8(shown);
    };
    row("Strg+Q quits", Qt::Key_Q, Qt::ControlModifier, "SpeedButton3", "Strg+Q");
    row("Strg+S saves", Qt::Key_S, Qt::ControlModifier, "SpeedButton2", "Strg+S");
    row("Strg+Entf removes", Qt::Key_Delete, Qt::ControlModifier, "SpeedButton4", "Strg+Entf");
    row("Strg+N adds", Qt::Key_N, Qt::ControlModifier, "SpeedButton6", "Strg+N");
    row("Einfg adds", Qt::Key_Insert, Qt::NoModifier, "SpeedButton6", "Einfg");
    row("Einfg of the keypad adds", Qt::Key_Insert, Qt::KeypadModifier, "SpeedButton6", "Einfg");
    row("F5 runs", Qt::Key_F5, Qt::NoModifier, "SpeedButton1", "F5");
    row("F9 switches", Qt::Key_F9, Qt::NoModifier, "SpeedButton5", "F9");
    row("F1 helps", Qt::Key_F1, Qt::NoModifier, "SpeedButton7", "F1");
}

// Each key clicks its own button and no other, and that button's hint names it.
void ToolbarTest::keysClickTheirButtons() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    QFETCH(QString, shown);
    TForm1& form = Open(Line("", "a") + Line("", "b"));
    QStringList helpCalls;
    // Swapped in before any key is sent, so that F1 is recorded and no real browser starts.
    form.HTMLhelpRouter1 =
        std::make_unique<THTMLhelpRouter>(std::make_unique<TRecordingOpener>(&helpCalls), dir_->path());
    Select(1, 1);
    // A QSignalSpy is a QObject and cannot be copied, while the map copies its values; hence the
    // shared pointers.
    QMap<QString, std::shared_ptr<QSignalSpy>> clicks;
    for (QToolButton* each : form.Panel1->findChildren<QToolButton*>())
        clicks[each->objectName()] = std::make_shared<QSignalSpy>(each, &QToolButton::clicked);
    QCOMPARE(clicks.size(), 7);
    // Read before the key is sent, because F9 replaces the hint of SpeedButton5 and Strg+Q closes
    // the window.
    const QString hint = form.findChild<QToolButton*>(button)->toolTip();

    QTest::keyClick(Grid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Goes through all seven spies, not just the expected one, so a key that also triggers a
    // second button fails. Pairing the count with the name makes a mismatch say which button it
    // concerns.
    for (auto each = clicks.cbegin(); each != clicks.cend(); ++each)
        QCOMPARE(std::pair(each.key(), int(each.value()->size())),
                 std::pair(each.key(), each.key() == button ? 1 : 0));
    QVERIFY2(hint.contains(shown), qPrintable(hint));
    // The switch flips as a click flips it, its hint with it.
    if (button == QStringLiteral("SpeedButton5")) {
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.SpeedButton5->toolTip(), QString("Scheduler aktivieren (F9)"));
        QCOMPARE(form.SpeedButton5->accessibleName(), QString("Scheduler aktivieren"));
    }
}

// An empty "button" means that no toolbar button may be clicked. "text" is what the cell must hold
// afterwards, compared without surrounding blanks.
void ToolbarTest::keysInTheCellEditor_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");

    // Keys of text editing stay in the editor.
    QTest::newRow("Einfg") << int(Qt::Key_Insert) << int(Qt::NoModifier) << QString() << "alpha beta";
    QTest::newRow("Einfg of the keypad")
        << int(Qt::Key_Insert) << int(Qt::KeypadModifier) << QString() << "alpha beta";
    // With the cursor at position 0, the word "alpha" is deleted from "alpha beta" and "beta"
    // remains. Outside the editor the same key removes the whole row.
    QTest::newRow("Strg+Entf deletes a word")
        << int(Qt::Key_Delete) << int(Qt::ControlModifier) << QString() << "beta";
    // The others act as they do outside it, on the text as typed.
    QTest::newRow("Strg+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << "SpeedButton6"
                            << "alpha beta";
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << "SpeedButton1"
                        << "alpha beta";
}

void ToolbarTest::keysInTheCellEditor() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    QFETCH(QString, text);
    TForm1& form = Open(Line("", "alpha beta") + Line("", "b"));
    Select(1, 1);
    Grid()->ShowEditor();
    QLineEdit* editor = Grid()->Editor();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    // Fixes where the editing keys act. With the cursor at the end, Strg+Entf would have nothing
    // to delete.
    editor->setCursorPosition(0);
    QMap<QString, std::shared_ptr<QSignalSpy>> clicks;
    for (QToolButton* each : form.Panel1->findChildren<QToolButton*>())
        clicks[each->objectName()] = std::make_shared<QSignalSpy>(each, &QToolButton::clicked);

    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    for (auto each = clicks.cbegin(); each != clicks.cend(); ++each)
        QCOMPARE(std::pair(each.key(), int(each.value()->size())),
                 std::pair(each.key(), each.key() == button ? 1 : 0));
    QCOMPARE(Cell(form, 1, 1).trimmed(), text);
    if (button.isEmpty()) {
        // The key neither closed nor replaced the editor, and the table still has its caption row
        // plus two rows.
        QCOMPARE(Grid()->Editor(), editor);
        QCOMPARE(form.Table().RowCount(), 3);
    }
}

// The help page's list "Tasten" names every key of every command, as the hints do.
void ToolbarTest::helpPageListsEveryKey() {
    const QString page = QString::fromStdString(ReadFile(QStringLiteral(TARVIMO_HELP_PAGE)));
    const qsizetype from = page.indexOf(QStringLiteral("id=\"tasten\""));
    QVERIFY(from > 0);
    const qsizetype to = page.indexOf(QStringLiteral("<h"), from);
    const QString keys = page.mid(from, to - from);
    for (TCommand command : kCommands) {
        QVERIFY(!CommandKeys(command).isEmpty());
        for (const QKeySequence& key : CommandKeys(command)) {
            // As the page writes it: <kbd>Strg</kbd>+<kbd>N</kbd>.
            const QString written = QStringLiteral("<kbd>%1</kbd>")
                                        .arg(KeyText(key).split(u'+').join(QStringLiteral("</kbd>+<kbd>")));
            QVERIFY2(keys.contains(written), qPrintable(written));
        }
    }
}

void ToolbarTest::removeRow_data() {
    QTest::addColumn<std::string>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("descriptions");

    // The table keeps at least one row below the captions. Removing the only one blanks all its
    // cells, the "#" marker included, and leaves the row standing.
    QTest::newRow("one row is emptied") << Line("#", "a") << 1 << QStringList{""};
    QTest::newRow("first of two") << Line("", "a") + Line("", "b") << 1 << QStringList{"b"};
    QTest::newRow("last of two") << Line("", "a") + Line("", "b") << 2 << QStringList{"a"};
    QTest::newRow("middle of three") << Line("", "a") + Line("", "b") + Line("", "c") << 2
                                     << QStringList{"a", "c"};
}

void ToolbarTest::removeRow() {
    QFETCH(std::string, rows);
    QFETCH(int, current);
    QFETCH(QStringList, descriptions);
    TForm1& form = Open(rows);
    Select(4, current);
    QCOMPARE(Grid()->Row(), current);
    // A freshly loaded table is unmodified, so the flag checked at the end can only come from the
    // removal.
    QVERIFY(!form.Table().Modified());

    QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
    QCOMPARE(Column(form, 1), descriptions);
    // RowCount includes the caption row: removing "b" from three rows leaves "a" and "c", and a
    // count of 3.
    QCOMPARE(form.Table().RowCount(), descriptions.size() + 1);
    // The current cell stands in the last row, in the same column.
    QCOMPARE(Grid()->Row(), form.Table().RowCount() - 1);
    QCOMPARE(Grid()->Col(), 4);
    if (descriptions == QStringList{""}) {
        for (int col = 0; col < form.Table().ColCount(); ++col) QCOMPARE(Cell(form, col, 1), QString());
    }
    // A removal is offered for saving at close.
    QVERIFY(form.Table().Modified());
    // Row 0 holds the captions and must survive the removal.
    QCOMPARE(form.Table().GetCell(1, 0), std::string("Beschreibung"));
}

void ToolbarTest::addRow_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("descriptions");

    QTest::newRow("below the first") << 1 << QStringList{"a", "", "b"};
    QTest::newRow("after the last") << 2 << QStringList{"a", "b", ""};
}

// The new row goes directly below the current one and becomes current in the same column. From row
// 1 of "a", "b" this gives "a", "", "b" with row 2 current; from the last row it is appended.
void ToolbarTest::addRow() {
    QFETCH(int, current);
    QFETCH(QStringList, descriptions);
    TForm1& form = Open(Line("", "a") + Line("", "b"));
    Select(3, current);
    QCOMPARE(Grid()->Row(), current);

    QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);
    QCOMPARE(Column(form, 1), descriptions);
    QCOMPARE(Grid()->Row(), current + 1);
    QCOMPARE(Grid()->Col(), 3);
    for (int col = 0; col < form.Table().ColCount(); ++col) QCOMPARE(Cell(form, col, current + 1), QString());
    QVERIFY(form.Table().Modified());
}

// Button state, timer and hint have to change together, in both directions. The hint names what
// the next click will do, not the present state.
void ToolbarTest::schedulerSwitchTwice() {
    TForm1& form = Open(Line("", "a"));
    // Only the left button acts.
    QTest::mouseClick(form.SpeedButton5, Qt::RightButton);
    QTest::mouseClick(form.SpeedButton5, Qt::MiddleButton);
    QVERIFY(form.SpeedButton5->isChecked());
    QVERIFY(form.Timer1->isActive());

    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    QVERIFY(!form.SpeedButton5->isChecked());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.SpeedButton5->toolTip(), QString("Scheduler aktivieren (F9)"));

    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    QVERIFY(form.SpeedButton5->isChecked());
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.SpeedButton5->toolTip(), QString("Scheduler deaktivieren (F9)"));
    // Switching off and on again must not lose the one-second interval.
    QCOMPARE(form.Timer1->interval(), 1000);
}

void ToolbarTest::runAtOnce_data() {
    QTest::addColumn<std::string>("program");
    QTest::addColumn<bool>("moveProgramColumn");
    QTest::addColumn<QString>("box");

    // Blanks alone count as no program: nothing is launched and no box appears.
    QTest::newRow("empty program") << std::string("   ") << false << QString();
    // The byte 0xFC is "ü" in the schedule's single-byte encoding, and the box must show it as
    // that letter. The program's own blanks are kept too, so its trailing blank and the one of the
    // message make two before "konnte".
    QTest::newRow("failing program") << std::string(
                                            " /nonexistent/b\xFC"
                                            "ro ")
                                     << false
                                     << QString::fromUtf8(
                                            " /nonexistent/büro  konnte nicht ausgeführt werden!");
    // Position 2 then holds the description, which names no program: the caption decides.
    QTest::newRow("moved program column") << std::string("/bin/true") << true << QString();
}

void ToolbarTest::runAtOnce() {
    QFETCH(std::string, program);
    QFETCH(bool, moveProgramColumn);
    QFETCH(QString, box);
    // The description looks like a program on purpose. If the button went by position 2 after the
    // move, "/nonexistent/description" would be launched and the comparison below would fail.
    TForm1& form = Open(Line("#", "/nonexistent/description", program));
    if (moveProgramColumn) form.Model()->MoveGridColumn(2, 1);
    Select(4, 1);
    QCOMPARE(Grid()->Row(), 1);
    const std::string before = ReadFile(dir_->filePath("Tarvimo.cfg"));

    QTest::mouseClick(form.SpeedButton1, Qt::RightButton);
    // The right button must do nothing. Taking the log here also keeps this click apart from the
    // left click that follows.
    QCOMPARE(TMessageBoxes::TakeLog().size(), 0);
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    const auto log = TMessageBoxes::TakeLog();
    if (box.isEmpty()) {
        QCOMPARE(log.size(), 0);
    } else {
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].caption, QString::fromUtf8("Fehler beim Öffnen"));
        QCOMPARE(log[0].text, box);
    }
    // The program goes to the launcher as it stands, without its parameters.
    const bool blank = program.find_first_not_of(' ') == std::string::npos;
    QCOMPARE(launcher_.launches.size(), blank ? 0u : 1u);
    if (!blank) {
        QCOMPARE(launcher_.launches[0].program, program);
        QCOMPARE(launcher_.launches[0].parameters, std::string());
    }
    // Running at once changes nothing in the table.
    QVERIFY(!form.Table().Modified());
    QCOMPARE(form.Table().GetCell(0, 1), std::string("#"));
}

void ToolbarTest::saveButtonWritesTheFile() {
    TForm1& form = Open("");
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    QVERIFY(!QFile::exists(schedule));
    QTest::mouseClick(form.SpeedButton2, Qt::RightButton);
    QVERIFY(!QFile::exists(schedule));
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    // An empty schedule is saved as the header and one empty row: five tabs between six empty
    // fields.
    QCOMPARE(ReadFile(schedule), std::string(kHeader) + "\t\t\t\t\t\r\n");

    // A change is written and clears Modified; no box either way.
    form.Table().SetCell(1, 1, "Aufgabe f\xFCr B\xFCro");
    // Set explicitly, so that finding the flag cleared afterwards can only be the work of the
    // save.
    form.Table().SetModified(true);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(ReadFile(schedule), std::string(kHeader) + "\tAufgabe f\xFCr B\xFCro\t\t\t\t\r\n");
    QVERIFY(!form.Table().Modified());
    QCOMPARE(TMessageBoxes::TakeLog().size(), 0);
}

void ToolbarTest::failedSaveReportsAndKeepsModified() {
    // The folder "missing" does not exist, so the file cannot be written. The table must stay
    // modified, or the close query would let the change go without asking.
    TForm1& form = Open("", dir_->filePath("missing/Tarvimo.cfg"));
    form.Table().SetModified(true);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].caption, QString("Tarvimo"));
    QVERIFY(!log[0].text.isEmpty());
    QVERIFY(form.Table().Modified());
    QVERIFY(form.isVisible());
}

void ToolbarTest::quitButtonRunsTheCloseQuery() {
    TForm1& form = Open(Line("", "a") + Line("", "b"));
    Select(1, 1);
    QCOMPARE(Grid()->Row(), 1);
    QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);  // a change the close query asks about
    QSignalSpy closed(&form, &TForm1::formClosed);
    // The answer has to be in place before the click, because the box is opened and answered while
    // the click is still being handled.
    TMessageBoxes::Script({QMessageBox::Yes});
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].text, QString("Einstellungen speichern?"));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!form.isVisible());
    // Answering Yes saves before the window closes: row "a" was removed, so the header and "b" are
    // what remains.
    QCOMPARE(ReadFile(dir_->filePath("Tarvimo.cfg")), std::string(kHeader) + Line("", "b"));
}

void ToolbarTest::helpButtonAsksForTheContents() {
    TForm1& form = Open("");
    QStringList calls;
    // Puts a contents page into the directory the router is given below.
    WriteFile(dir_->filePath("Tarvimo.html"), "<html></html>");
    form.HTMLhelpRouter1 =
        std::make_unique<THTMLhelpRouter>(std::make_unique<TRecordingOpener>(&calls), dir_->path());
    QTest::mouseClick(form.SpeedButton7, Qt::RightButton);
    QVERIFY(calls.isEmpty());
    QTest::mouseClick(form.SpeedButton7, Qt::LeftButton);
    QVERIFY(!calls.isEmpty());
    // Only the last entry is compared, since the opener may have been asked more than once for one
    // click.
    QCOMPARE(calls.last(), QString("Tarvimo.html"));
}

// "count", "unit" and "days" are what the dialog must show for the cell, and "back" is what OK
// must write. The unit list shows plurals while the cell uses the singular for one: "1 Stunde
// Montag" is shown as 1 and "Stunden" and comes back unchanged.
void ToolbarTest::cycleDialogFromZyklusCell_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<std::string>("cell");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("addTuesday");
    QTest::addColumn<std::string>("back");

    QTest::newRow("right press, OK unchanged")
        << int(Qt::RightButton) << std::string("1 Stunde Montag") << "1"
        << "Stunden"
        << "Montag" << false << std::string("1 Stunde Montag");
    QTest::newRow("left press, a day added") << int(Qt::LeftButton) << std::string("1 Stunde Montag") << "1"
                                             << "Stunden"
                                             << "Montag" << true << std::string("1 Stunde Montag Dienstag");
    QTest::newRow("middle press, weeks stay")
        << int(Qt::MiddleButton) << std::string("3 Wochen Montag") << "3"
        << "Wochen"
        << "Montag" << false << std::string("3 Wochen Montag");
    // An empty cell opens the dialog with 1, "Minuten" and no day. OK then writes "1 Minute", so
    // accepting without touching anything still modifies the table here.
    QTest::newRow("empty cell") << int(Qt::RightButton) << std::string() << "1"
                                << "Minuten"
                                << "" << false << std::string("1 Minute");
}

void ToolbarTest::cycleDialogFromZyklusCell() {
    QFETCH(int, button);
    QFETCH(std::string, cell);
    QFETCH(QString, count);
    QFETCH(QString, unit);
    QFETCH(QString, days);
    QFETCH(bool, addTuesday);
    QFETCH(std::string, back);
    TForm1& form = Open(Line("", "a", "/bin/true", "14.12.2030 13:05", cell) + Line("", "b"));
    // A left press then lands on the current cell, where the editor opens too.
    Grid()->SetCurrentCell(4, 1);

    // Filled in while the dialog is open and compared after it has closed: a failing check inside
    // the callback would leave only the callback, not the test.
    QString shownCount, shownUnit, shownDays;
    WhenDialogOpens([&](TOKHelpBottomDlg& dialog) {
        shownCount = dialog.Edit1->text();
        shownUnit = dialog.ComboBox1->currentText();
        shownDays = CheckedDays(dialog);
        if (addTuesday) QTest::mouseClick(dialog.CheckBox2, Qt::LeftButton);
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    });
    Press(Qt::MouseButton(button), 4, 1);
    QTRY_VERIFY(dialogOpened_);
    QTRY_VERIFY(!form.OKHelpBottomDlg->isVisible());

    QCOMPARE(shownCount, count);
    QCOMPARE(shownUnit, unit);
    QCOMPARE(shownDays, days);
    QCOMPARE(form.Table().GetCell(4, 1), back);
    // The row below keeps its cycle, so the dialog wrote to the pressed row only.
    QCOMPARE(form.Table().GetCell(4, 2), std::string("1 Tage Montag"));
    // Offered for saving exactly when the cell changed.
    QCOMPARE(form.Table().Modified(), back != cell);
    // An editor the press opened shows the text the dialog wrote, or is gone.
    if (QLineEdit* editor = Grid()->Editor()) QCOMPARE(editor->text(), TScheduleModel::BytesToText(back));
}

void ToolbarTest::cycleDialogCancelLeavesCell() {
    TForm1& form = Open(Line("", "a", "/bin/true", "14.12.2030 13:05", "2 Tage Montag Freitag"));
    // Changes count, unit and a day before cancelling, so a dialog that wrote any of them through
    // at once would be noticed.
    WhenDialogOpens([&](TOKHelpBottomDlg& dialog) {
        dialog.Edit1->setText("7");
        dialog.ComboBox1->setEditText("Stunden");
        QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    });
    Press(Qt::RightButton, 4, 1);
    QTRY_VERIFY(dialogOpened_);
    QTRY_VERIFY(!form.OKHelpBottomDlg->isVisible());
    QCOMPARE(form.Table().GetCell(4, 1), std::string("2 Tage Montag Freitag"));
    QVERIFY(!form.Table().Modified());
}

void ToolbarTest::cycleDialogFollowsMovedColumnNotHeader() {
    TForm1& form = Open(Line("", "a", "/bin/true", "14.12.2030 13:05", "1 Stunde Montag"));
    form.Model()->MoveGridColumn(4, 1);  // "Zyklus" now at position 1, "Beschreibung" at 2
    QCOMPARE(Cell(form, 1, 0), QString("Zyklus"));

    WhenDialogOpens([](TOKHelpBottomDlg& dialog) { QTest::mouseClick(dialog.OKBtn, Qt::LeftButton); });
    // Neither the caption of the column nor a cell of the column that was there opens it.
    Press(Qt::RightButton, 4, 1);
    Press(Qt::RightButton, 1, 0);
    // Gives a dialog opened by mistake time to be seen: 100 ms is about twenty rounds of the 5 ms
    // poll. The poll stays armed and serves the press that follows.
    QTest::qWait(100);
    QVERIFY(!dialogOpened_);

    Press(Qt::RightButton, 1, 1);
    QTRY_VERIFY(dialogOpened_);
    QTRY_VERIFY(!form.OKHelpBottomDlg->isVisible());
    QCOMPARE(form.Table().GetCell(1, 1), std::string("1 Stunde Montag"));
}

void ToolbarTest::lockHeldElsewhereSkipsTicks_data() {
    QTest::addColumn<bool>("modified");
    // Unchanged: the window goes on from what the other scheduler left in the file.
    QTest::newRow("unchanged table") << false;
    // Unsaved changes stay; the window ticks its own table.
    QTest::newRow("unsaved changes") << true;
}

void ToolbarTest::lockHeldElsewhereSkipsTicks() {
    QFETCH(bool, modified);
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    // All seven weekdays are ticked, so the list of days does not rule out any date when the run
    // is rolled forward.
    const std::string everyDay = "1 Tage Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";
    WriteFile(schedule, kHeader + Line("", "a", "/bin/true", "01.01.2001 00:00", everyDay));
    tarvimo::TSchedulerLock other;
    // Must come before the window is opened, or the window would take the lock itself. Two lock
    // objects exclude each other even within one process, which lets this one play the other
    // scheduler.
    QVERIFY(other.TryAcquire(schedule.toStdString()));

    TForm1& form = Open("", schedule);
    clock_.Set(*tarvimo::EncodeDate(2026, 6, 15));  // the row is due
    QVERIFY(!form.SchedulerLock().Held());
    const QString elsewhere = QString::fromUtf8("Scheduler läuft bereits in einem anderen Prozess");
    QCOMPARE(form.StatusText(1), elsewhere);
    form.HoldOffTicks() = 0;
    // The tick is called directly, so the test does not depend on the timer's pace.
    form.Timer1Timer();
    // Nothing ran or rolled forward; the clock goes on and the reason stays in view.
    QCOMPARE(form.Table().GetCell(3, 1), std::string("01.01.2001 00:00"));
    QCOMPARE(form.StatusText(1), elsewhere);
    QVERIFY(!form.StatusText(0).isEmpty());
    form.Table().SetModified(modified);

    // The other scheduler started the row, saved its next run and ended.
    WriteFile(schedule, kHeader + Line("", "a", "/bin/true", "14.12.2030 13:05", everyDay));
    other.Release();
    // This one tick takes the freed lock and clears the status. An unmodified table then shows the
    // file's 14.12.2030; a modified one keeps its own rows and rolls 01.01.2001 forward by itself,
    // so its next run matches neither date.
    form.Timer1Timer();
    QVERIFY(form.SchedulerLock().Held());
    QCOMPARE(form.StatusText(1), QString());
    QCOMPARE(form.Table().Modified(), modified);
    const std::string nextRun(form.Table().GetCell(3, 1));
    if (modified) {
        QVERIFY(nextRun != "01.01.2001 00:00");  // ticked: rolled forward
        QVERIFY(nextRun != "14.12.2030 13:05");
    } else {
        QCOMPARE(nextRun, std::string("14.12.2030 13:05"));
    }
    // And a second scheduler is now kept off.
    tarvimo::TSchedulerLock third;
    QVERIFY(!third.TryAcquire(schedule.toStdString()));
    // Separates a lock refused because someone holds it from one that failed for another reason.
    QVERIFY(third.HeldElsewhere());
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ToolbarTest)
#include "ToolbarTest.moc"
